#pragma once
// The settings screen as far as downloads read it: the maximum number of concurrent downloads.
namespace vexo {

class VXSetupViewController {
public:
    // The user-defaults "maxDownloadNum" when above 0; else 2.
    static int getMaxDownloadNum();
};

}  // namespace vexo
