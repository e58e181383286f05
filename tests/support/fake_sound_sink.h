#pragma once

// Playing without a sound card, for the programs that test the player.

#include <cstdlib>

namespace quillet::testing_support {

/// Plays without a sound card: with every real audio sink ranked out, GStreamer falls back to
/// a fake sink paced by the clock, so positions advance in real time. Call before Qt starts.
inline void ChooseFakeSoundSink() {
    setenv("QT_MEDIA_BACKEND", "gstreamer", 1);
    setenv("GST_PLUGIN_FEATURE_RANK",
           "pulsesink:NONE,pipewiresink:NONE,jackaudiosink:NONE,alsasink:NONE,osssink:NONE,"
           "oss4sink:NONE",
           1);
    setenv("PULSE_SERVER", "unix:/nonexistent", 1);
}

}  // namespace quillet::testing_support
