#pragma once
// The platform's own controls answering what a page asks of the program around it: a script's alert,
// confirm and prompt become an alert view, a <select>'s options an action sheet beside the element, a colour
// input's named colours an action sheet beside it too, a file input the image picker in a popover over the
// page. The page waits on a script dialog until the user answers it. Private to
// platform/web; the page engine hands the requests over.
#include <memory>
#include <vector>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitScriptDialog WebKitScriptDialog;
typedef struct _WebKitOptionMenu WebKitOptionMenu;
typedef struct _WebKitFileChooserRequest WebKitFileChooserRequest;
typedef struct _WebKitColorChooserRequest WebKitColorChooserRequest;

namespace platform {

class WebView;

class WebPageControls {
public:
    explicit WebPageControls(WebView& view) : _view(view) {}
    ~WebPageControls();
    WebPageControls(const WebPageControls&) = delete;
    WebPageControls& operator=(const WebPageControls&) = delete;

    // Takes the web view's option-menu, colour-chooser and file-chooser requests from now on.
    void attach(WebKitWebView* web);
    // A page's own alert, confirm or prompt: shown now, answered when the user taps a button.
    void runScriptDialog(WebKitScriptDialog* dialog);
    // The options of a <select>, shown from the element's rectangle (view points) in the web view.
    void showOptionMenu(WebKitOptionMenu* menu, double x, double y, double width, double height);
    void runFileChooser(WebKitFileChooserRequest* request);
    // A colour input's colours, shown from the element's rectangle: a choice becomes the input's value.
    void runColorChooser(WebKitWebView* web, WebKitColorChooserRequest* request);
    // Whether a script dialog is up: its page runs nothing until it is answered.
    bool waitsForUser() const;
    // Takes away whatever is shown and answers it as cancelled (the page goes away or its process ended).
    void closeAll();

    struct Answer;  // one control on screen and the request it answers

private:
    void opened(std::shared_ptr<Answer> answer);
    void answered(Answer& answer);

    WebView& _view;
    std::vector<std::shared_ptr<Answer>> _open;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace platform
