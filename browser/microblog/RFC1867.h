#pragma once
// The multipart/form-data body of a picture upload: text fields first, then one file part.
#include <string>
#include <utility>
#include <vector>

#include "platform/base/Data.h"

namespace microblog {

using FormFields = std::vector<std::pair<std::string, std::string>>;

class RFC1867 {
public:
    static constexpr const char* kDefaultBoundary = "0194784892923";

    // The body with the text fields in their order and the file part named `name`. When the default
    // boundary occurs inside a field or the file, another one that occurs nowhere is chosen first.
    platform::Data getMultipartFormData(const FormFields& fields, const platform::Data& data,
                                        const std::string& name, const std::string& filename,
                                        const std::string& contentType);
    // The text-field parts of `fields` with the current boundary.
    std::string nameValString(const FormFields& fields) const;

    // The boundary of the last body built (the default until then).
    const std::string& FORM_BOUNDARY() const { return _boundary; }

private:
    std::string _boundary = kDefaultBoundary;
};

}  // namespace microblog
