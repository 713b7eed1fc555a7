/*
 * Hands out the wording of the remote's screens as string literals. The pointers have static
 * lifetime, so callers need not release them and may keep them for the whole run. Nothing here
 * consults currentLanguage(); a second language would need a choice inside these methods.
 */
#pragma once
// The television remote's fixed texts (one language).
#include "vexo/multiscreen/VXResouce.h"

namespace vexo {

class VXNScreenText : public VXResouce {
public:
    static const char* cancel() { return "取消"; }
    static const char* ok() { return "确定"; }
    static const char* back() { return "返回"; }
    static const char* finish() { return "完成"; }
    static const char* attentionText() { return "提示"; }
    static const char* configText() { return "设置"; }
    static const char* loadText() { return ""; }
    static const char* loadingText() { return "正在搜索设备..."; }
    static const char* connectWifiFailText() { return "您没有连接WIFI网络，请检查网络是否可用"; }
    // Reads "connecting to" and breaks off: the target's name is expected next, then
    // connectingAfterwardText(), "please wait...".
    static const char* connectingForwardText() { return "正在连接到"; }
    static const char* connectingAfterwardText() { return "请稍候..."; }
    static const char* connectFailForwardText() { return "无法连接到"; }
    // Opens with a comma because it continues the sentence begun by connectFailForwardText(),
    // "cannot connect to".
    static const char* connectFailAfterwardText() { return "，请稍后重试..."; }
    static const char* loseConnectText() { return "连接异常，控制面板暂时无法使用，请稍后重试"; }
    static const char* notConnectToDeviceText() { return "未连接大屏幕，现在到设置项进行连接？"; }
    static const char* deviceNumberText() { return "设备编号："; }
    static const char* connectableDeviceText() { return "可连接设备"; }
    static const char* noSearchResultText() { return "未扫描到维索大屏幕，请确保大屏幕与客户端处于同一网络"; }
    static const char* pulltoRefreshText() { return "下拉可以刷新"; }
    static const char* isPlayingText() { return "正在播放："; }
    static const char* quitWarningText() { return "退出大屏幕控制面板将同时停止远端正在播放影片"; }
    static const char* ReleasetoRefreshText() { return "松开开始刷新"; }
    static const char* finishPlayText() { return "播放完成"; }
};

}  // namespace vexo
