#pragma once
// The component's images. Module images come from "<module>.bundle/Images/{iPad|iPhone}[/Button]" or
// ".../Common" under the package's resource path, read from the file on every call; a module answers its
// name through its image class object (VXImage answers "Common"). The named images are packaged files in
// the folder "VexoImages" found through the platform's named-image cache; each named method picks its file
// by the rule of its row in namedImages(). Seven file-type thumbnails are fitted once onto 160 × 120 and
// kept for the life of the process.
#include <memory>
#include <string>
#include <vector>

namespace platform {
class Image;
}

namespace vexo {

class VXImage {
public:
    using ImagePtr = std::shared_ptr<platform::Image>;

    // How a named method picks its file from its row's files.
    enum class Rule {
        One,                   // the only file; an argument is ignored
        Flag,                  // YES the first file, NO the second
        ModuleButtonFlag,      // as Flag, from the module's button folder
        Idiom,                 // the tablet file, else the phone file
        IdiomFlag,             // tablet: YES first, NO second; phone: the third
        IdiomLogin,            // (logged in, member): tablet files 0-2, phone files 3-5
        TwoFlags,              // first flag chooses the pair, second the highlighted (first) file of it
        ScaleMode,             // files 0-3 by mode, 4-7 highlighted; other modes nil
        InterfaceOrientation,  // orientation 1 or 2 the first file, else the second
        Portrait,              // VXIsPortrait the first file, else the second
        Numbered,              // the file name formed from the number
        NumberedList,          // the numbered images 1 to 4
        Stretchable,           // the file made stretchable with the row's caps
        Thumbnail,             // the file fitted onto 160 × 120 and kept
    };
    struct NamedImage {
        const char* method;
        Rule rule;
        std::vector<std::string> files;
        int leftCapWidth;
        int topCapHeight;
    };

    virtual ~VXImage() = default;
    // The class object of VXImage itself; a module defines its own subclass and object.
    static const VXImage& classObject();
    virtual std::string moduleName() const { return "Common"; }

    // The resource path + "<moduleName>.bundle/Images".
    std::string imagePath() const;
    ImagePtr commonImageWithName(const std::string& name) const;
    ImagePtr imageWithName(const std::string& name) const;
    ImagePtr imageButtonWithName(const std::string& name) const;

    // The table of named images, and the package folder of their files.
    static const std::vector<NamedImage>& namedImages();
    static constexpr const char* kNamedImageFolder = "VexoImages";
    // The file a named method picks for its arguments ("" for none); the module's button folder is not
    // part of the name.
    static std::string fileForNamedImage(const std::string& method, long first = 0, long second = 0);
    // The image a named method answers.
    static ImagePtr namedImage(const std::string& method, long first = 0, long second = 0,
                               const VXImage* module = nullptr);

    static ImagePtr sliderBall();
    static ImagePtr playerSliderBall();
    static ImagePtr sliderBallDisabled();
    static ImagePtr sliderBallHighlighted();
    static ImagePtr sliderMinTrack();
    static ImagePtr sliderMaxTrack();
    static ImagePtr playSliderMinTrack();
    static ImagePtr playSliderMaxTrack();
    static ImagePtr buttonClearText();
    static ImagePtr tabbarHistory();
    static ImagePtr buttonPlay();
    static ImagePtr webButtonShowMore(bool flag);
    static ImagePtr webButtonRefresh();
    static ImagePtr webButtonRefreshBig();
    static ImagePtr webButtonCurveMenuItemBg();
    static ImagePtr webButtonCurveMenuMore();
    static ImagePtr webButtonTextFieldRefresh();
    static ImagePtr webButtonTextFieldStop();
    static ImagePtr webButtonStop();
    static ImagePtr webButtonReload();
    static ImagePtr webButtonOut();
    static ImagePtr webButtonIn();
    static ImagePtr webInternetIsUnavailable();
    static ImagePtr backgroundAddresTextField();
    static ImagePtr fileManagerDelete();
    static ImagePtr fileManagerMove();
    static ImagePtr showTypeLeft();
    static ImagePtr showTypeRight();
    static ImagePtr showTypeCurrent();
    static ImagePtr HD();
    static ImagePtr buttonListDownloadFast();
    static ImagePtr buttonListProgressFast();
    static ImagePtr buttonListDownloadSlow();
    static ImagePtr buttonListProgressSlow();
    static ImagePtr buttonListDownloadPause();
    static ImagePtr navigationBarBackground2();
    static ImagePtr navigationBarBackgroundBlack();
    static ImagePtr navigationBarBackground();
    static ImagePtr vipSelectCloudstorage();
    static ImagePtr vipSelectMemberinfo();
    static ImagePtr vipSelectLogout();
    static ImagePtr buttonListDownloadStop();
    static ImagePtr buttonListPorgressStop();
    static ImagePtr snapProgressOut();
    static ImagePtr snapProgressStopOut();
    static ImagePtr buttonSnapDownloadFast();
    static ImagePtr buttonSnapProgressFast();
    static ImagePtr buttonSnapDownloadSlow();
    static ImagePtr buttonSnapProgressSlow();
    static ImagePtr buttonSnapDownloadPause();
    static ImagePtr buttonListPorgressPause();
    static ImagePtr buttonSnapDownloadStop();
    static ImagePtr buttonSnapProgressStop();
    static ImagePtr buttonClear();
    static ImagePtr alertviewButtonNormalIamge();
    static ImagePtr alertviewButtonHighlightImage();
    static ImagePtr alertviewComma();
    static ImagePtr alertviewBg();
    static ImagePtr alertviewCheckboxNormal();
    static ImagePtr alertviewUncheck();
    static ImagePtr alertviewCheckboxHighlightImage();
    static ImagePtr alertviewTopBg();
    static ImagePtr internetUnAvailableImage();
    static ImagePtr openURLImage();
    static ImagePtr browserDownloadButtonImage();
    static ImagePtr browserQuitImage();
    static ImagePtr browserSetupImage();
    static ImagePtr browserSetBgImage();
    static ImagePtr browserBottomShowButtonImage();
    static ImagePtr iphoneWebStarImage();
    static ImagePtr iphoneBookmarkImage();
    static ImagePtr iphoneAddBookmarkImage();
    static ImagePtr iphoneRefresh();
    static ImagePtr iphoneDownloadImage();
    static ImagePtr iphoneLockPortrait();
    static ImagePtr iphoneSetupImage();
    static ImagePtr iphonePortraitBg();
    static ImagePtr iphoneNotPortraitBg();
    static ImagePtr iphoneLoginImage();
    static ImagePtr cloudDiskFull();
    static ImagePtr cloudSpaceNotEnough();
    static ImagePtr cloudStoreButton();
    static ImagePtr cloudStoreButtonClick();
    static ImagePtr cloudStoreFalse();
    static ImagePtr cloudStoreOk();
    static ImagePtr cloudTypeFile();
    static ImagePtr cloudTypeImage();
    static ImagePtr cloudTypeMusic();
    static ImagePtr cloudTypeUnknown();
    static ImagePtr cloudTypeVideo();
    static ImagePtr cloudAlterBackground();
    static ImagePtr cloudWarnBackground();
    static ImagePtr cloudProgressBackgroundLeft();
    static ImagePtr cloudProgressBackgroundMiddle();
    static ImagePtr cloudProgressBackgroundRight();
    static ImagePtr cloudProgressLeft();
    static ImagePtr cloudProgressMiddle();
    static ImagePtr cloudProgressRight();
    static ImagePtr buttonSingleOperationPlay();
    static ImagePtr buttonSingleOperationPause();
    static ImagePtr buttonSingleOperationForward();
    static ImagePtr buttonSingleOperationBackward();
    static ImagePtr buttonSingleOperationVolumeArrow(bool flag);
    static ImagePtr singleOperationVolumeSliderBackground();
    static ImagePtr singleOperationVolumeSliderMax();
    static ImagePtr singleOperationPlayProgressTrack();
    static ImagePtr buttonBackground(bool flag, const VXImage& module = classObject());
    static ImagePtr buttonBackBackground(bool flag, const VXImage& module = classObject());
    static ImagePtr tabbarFileManager(bool flag);
    static ImagePtr tabbarDownload(bool flag);
    static ImagePtr tabbarSetup(bool flag);
    static ImagePtr tabbarInternetExploxer(bool flag);
    static ImagePtr webButtonFold(bool flag);
    static ImagePtr webButtonBackgroundImage(bool flag);
    static ImagePtr webBookmarkDefaultIcon(bool flag);
    static ImagePtr playControlCloudAcceleration(bool flag);
    static ImagePtr playControlBackforward(bool flag);
    static ImagePtr playControlForward(bool flag);
    static ImagePtr playControlPlay(bool flag);
    static ImagePtr playControlPause(bool flag);
    static ImagePtr playControlNext(bool flag);
    static ImagePtr playControlPrevious(bool flag);
    static ImagePtr playControlSmartPlayer(bool flag);
    static ImagePtr fileManagerList(bool flag);
    static ImagePtr fileManagerSnapshot(bool flag);
    static ImagePtr barButtonSelectAll(bool flag);
    static ImagePtr barButtonDelete(bool flag);
    static ImagePtr barButtonFinish(bool flag);
    static ImagePtr barButtonFullScreen(bool flag);
    static ImagePtr barButtonNormalScreen(bool flag);
    static ImagePtr buttonOpenURL(bool flag);
    static ImagePtr buttonBg(bool flag);
    static ImagePtr buttonSingleOperationVolume(bool flag);
    static ImagePtr singleOperationVolumeArrow(bool flag);
    static ImagePtr singleOperationPlayProgressThumb(bool flag);
    static ImagePtr buttonSingleOperationCloud(bool flag);
    static ImagePtr singleHandPlayBackButton(bool flag);
    static ImagePtr singleHandPlayModeButton(bool flag);
    static ImagePtr singleHandButtonBackGroundImage(bool flag);
    static ImagePtr singleHandPlayNPlusButton(bool flag);
    static ImagePtr webButtonBookmark(bool flag);
    static ImagePtr webButtonAddBookmark(bool flag);
    static ImagePtr webButtonAction(bool flag);
    static ImagePtr webButtonLogin(bool first, bool second);
    static ImagePtr webButtonForward(bool flag);
    static ImagePtr webButtonBack(bool flag);
    static ImagePtr webButtonHome(bool flag);
    static ImagePtr aboutLogo();
    static ImagePtr iphoneMoreImage();
    static ImagePtr fileManagerSort(bool first, bool second);
    static ImagePtr fileManagerSortWithTime(bool first, bool second);
    static ImagePtr screenLock(bool first, bool second);
    static ImagePtr soundMute(bool first, bool second);
    static ImagePtr playControlScaleMode(int mode, bool highlighted);
    static ImagePtr singhandplayControlScaleMode(int mode, bool highlighted);
    static ImagePtr iphoneMoreBackgroundWithOrientation(int orientation);
    static ImagePtr browserMoreViewBackground();
    static ImagePtr cloudUploading(unsigned number);
    static std::vector<ImagePtr> cloudUploadingList();
    static ImagePtr playControlBackground();
    static ImagePtr rightBarButtonNormalState();
    static ImagePtr rightBarButtonHighLightState();
    static ImagePtr commonFile();
    static ImagePtr music();
    static ImagePtr movie();
    static ImagePtr seed();
    static ImagePtr gridMusic();
    static ImagePtr gridMovie();
    static ImagePtr gridSeed();
};

}  // namespace vexo
