#pragma once

// The texts the program shows: captions, list statuses and messages (GBK). The song list's
// column headers and menu items stand beside their handlers in main_window.h.

#include <string_view>

namespace quillet {

inline constexpr std::string_view FolderDialogTitle = "请选择要保存的文件夹";

/// What the song list's status column (5) shows besides a song's address.
namespace status {
inline constexpr std::string_view Listed = "   点击召唤地址";
inline constexpr std::string_view Resolving = "歌曲获取中...";
inline constexpr std::string_view ResolveFailed = "获取失败";
inline constexpr std::string_view Downloading = "歌曲下载中...";
inline constexpr std::string_view Downloaded = "下载成功";
inline constexpr std::string_view RenameFailed = "需定位手动修改歌名！";
inline constexpr std::string_view DownloadFailed = "下载失败";
}  // namespace status

inline constexpr std::string_view EmptyKeywordMessage = "你要听什么歌尽管跟我说=^_^= ";
inline constexpr std::string_view QualityMessage =
    "切换音质，并不需要重新搜索歌曲，直接重新召唤地址即可。";
inline constexpr std::string_view NeedAddressMessage = "请先获取歌曲地址";
inline constexpr std::string_view PatternFailedMessage = "正则创建失败！";
inline constexpr std::string_view NoSongsMessage = "没有找到歌曲，尝试减少或者换一个关键词吧";
inline constexpr std::string_view AlreadyDownloadedMessage = "别贪心，已经下载过了";
inline constexpr std::string_view LocateFailedMessage = "定位失败，请确认文件是否存在";
/// Said at start when the settings name a proxy that cannot be read; nothing goes out then.
inline constexpr std::string_view ProxyUnreadableMessage =
    "代理设置无法识别，歌曲搜索与下载已停用。请在 yyst.ini 的 [network] proxy 中填写 "
    "主机:端口 或 http://主机:端口。";

}  // namespace quillet
