#pragma once

// What the player box says, in GBK.

#include <string_view>

namespace quillet::player_text {

inline constexpr std::string_view PlayPauseTip = "播放/暂停";
inline constexpr std::string_view Play = "播放";
inline constexpr std::string_view Pause = "暂停";
inline constexpr std::string_view Volume = "音量";
inline constexpr std::string_view Position = "播放进度";
inline constexpr std::string_view Loading = "正在载入…";

inline constexpr std::string_view NoPage = "无法打开播放页面";
inline constexpr std::string_view NoSongOnPage = "页面上没有可播放的歌曲";
inline constexpr std::string_view BadAddress = "无法播放：歌曲地址无效";
inline constexpr std::string_view MissingEngine = "无法播放：播放组件无法加载";
inline constexpr std::string_view NoOutput = "无法播放：没有可用的声音输出";
/// %1 is the HTTP status: 4xx says the song is not there, 5xx that its server failed.
inline constexpr std::string_view NotFound = "无法播放：找不到歌曲（HTTP %1）";
inline constexpr std::string_view ServerFailed = "无法播放：歌曲服务器出错（HTTP %1）";
inline constexpr std::string_view FileNotFound = "无法播放：找不到歌曲文件";
inline constexpr std::string_view Network = "无法播放：网络连接失败";
inline constexpr std::string_view NotAudio = "无法播放：歌曲地址上不是音频";
inline constexpr std::string_view CannotOpen = "无法播放：歌曲无法打开";

}  // namespace quillet::player_text
