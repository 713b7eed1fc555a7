/*
 * Gives the usage events' names as string literals. Strings such as "playLong" are also keys in
 * the record files and are compared in the sinks against literals written there, so a string
 * changed here has to be changed there too; counts already stored under the old name would not be
 * added to the new one.
 */
#pragma once
// The names of the component's usage events.
namespace vexo::VXAnalyticEvent {
inline const char* channel() { return "channel"; }
inline const char* userCount() { return "userCount"; }
inline const char* playLong() { return "playLong"; }
inline const char* runLong() { return "runLong"; }
// VexoAnalysis::addEvent drops this name and "runBegin", so neither reaches a record file.
inline const char* playBegin() { return "playBegin"; }
inline const char* runBegin() { return "runBegin"; }
inline const char* dragPlayProgress() { return "dragPlayProgress"; }
inline const char* enterDownloadManager() { return "enterDownloadManager"; }
inline const char* internetPlay() { return "internetPlay"; }
inline const char* localPlay() { return "localPlay"; }
// A record keeps the latest value of this event instead of a sum.
inline const char* singleHandOperation() { return "singleHandOperation"; }
inline const char* enterSetupPage() { return "enterSetupPage"; }
// The string is all lower case, unlike the function's name; the same holds for backWard.
inline const char* forWard() { return "forward"; }
inline const char* backWard() { return "backward"; }
inline const char* searchEngineer() { return "searchEngineer"; }
inline const char* playSeedFile() { return "playSeedFile"; }
inline const char* playMusicFile() { return "playMusicFile"; }
inline const char* hasSeedFile() { return "hasSeedFile"; }
inline const char* hasMusicFile() { return "hasMusicFile"; }
inline const char* appLaunchTimeInterval() { return "appLaunchTimeInterval"; }
inline const char* singleHandOperationEnd() { return "singleHandOperationEnd"; }
inline const char* edit() { return "edit"; }
inline const char* sort() { return "sort"; }
inline const char* downMaxCount() { return "downMaxCount"; }
inline const char* frame() { return "frame"; }
inline const char* refresh() { return "refresh"; }
inline const char* home() { return "home"; }
inline const char* bookMark() { return "bookMark"; }
inline const char* addBookMark() { return "addBookMark"; }
inline const char* threeGNet() { return "threeGNet"; }
inline const char* wifiNet() { return "wifiNet"; }
// Acted on by the hosted tracker; VexoAnalysis::addEvent returns before recording it.
inline const char* endTrackCustomEvent() { return "endTrackCustomEvent"; }
}  // namespace vexo::VXAnalyticEvent
