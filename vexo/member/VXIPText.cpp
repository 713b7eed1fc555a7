/*
 * Holds the wording behind the account screens' labels, buttons and alerts. Each function builds a
 * new std::string from a fixed UTF-8 literal, so callers own their copy and there is no shared
 * state or call order to respect. The file must stay saved as UTF-8, or the Chinese text would
 * reach the screen garbled.
 */
#include "vexo/member/VXIPText.h"

namespace vexo {

std::string VXIPText::account() { return "帐号"; }
std::string VXIPText::password() { return "密码"; }
std::string VXIPText::accountLogin() { return "帐号登录"; }
std::string VXIPText::login() { return "登录"; }
std::string VXIPText::register_() { return "免费注册"; }
std::string VXIPText::rememberPassword() { return "记住密码"; }
std::string VXIPText::autoLogin() { return "自动登录"; }
std::string VXIPText::logout() { return "退出登录"; }
std::string VXIPText::ok() { return "好"; }
std::string VXIPText::alertTiltleLoginFailed() { return "登录失败!"; }
std::string VXIPText::alertTiltleNoNetwork() { return "无网络连接"; }
// Title for the timeout alert; alertLoginTimeOut() is its message, and that message offers the two
// choices that goOnLogin() and cancelLogin() label.
std::string VXIPText::alertTiltleLoginTimeOut() { return "帐号登录超时!"; }
std::string VXIPText::alertLoginFailed() { return "登录失败,请稍后重试"; }
std::string VXIPText::alertNetworkFailed() { return "无网络。请检查网络设置!"; }
std::string VXIPText::alertLoginTimeOut() { return "你可以尝试继续登录或取消登录。"; }
// The limits in this and the next texts are wording only; nothing here measures a name. If a
// length check changes, its text must change with it.
std::string VXIPText::accountLess_3() { return "帐号长度小于3位，请重新输入"; }
std::string VXIPText::accountMore_20() { return "帐号长度大于20位，请重新输入"; }
std::string VXIPText::accountMore_50() { return "帐号长度大于50位，请重新输入"; }
std::string VXIPText::accountIllegalChar() { return "帐号中含有非法字符，请重新输入"; }
std::string VXIPText::passwordLess_6() { return "密码长度小于6位，请重新输入"; }
// Says that the account or the password is wrong, without telling which.
std::string VXIPText::passwordInvalidate() { return "帐号或密码错误,请确认"; }
std::string VXIPText::Loginning() { return "正在登录，请稍后..."; }
std::string VXIPText::goOnLogin() { return "继续登录"; }
std::string VXIPText::cancelLogin() { return "取消登录"; }
std::string VXIPText::loginSuccess() { return "登录成功!"; }
std::string VXIPText::netDisconnectLogout() { return "网络连接失败,您的帐号已经掉线!"; }
std::string VXIPText::alertTiltleDeleteFailed() { return "删除失败!"; }
std::string VXIPText::messageRefreshFailed() { return "刷新失败"; }
std::string VXIPText::alreadyLogout() { return "对不起，您的帐号已经掉线，请重新登录再进行此操作"; }
std::string VXIPText::playFailed() { return "播放失败"; }
std::string VXIPText::upLayer() { return "上一级"; }
std::string VXIPText::cloudStorage() { return "云寄存"; }
std::string VXIPText::userInformation() { return "帐号信息"; }
std::string VXIPText::growUp() { return "经验值"; }
std::string VXIPText::addCloudStorageSuccess() { return "寄存成功"; }
// A Chinese measure word, meant to follow a number, as in "3个".
std::string VXIPText::addStorageUnit() { return "个"; }
std::string VXIPText::notEnoughSpace() { return "添加云寄存失败，云寄存空间不足!"; }

}  // namespace vexo
