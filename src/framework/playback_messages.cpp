#include "framework/playback_messages.h"

namespace framework {
namespace {
PlaybackDocument* g_current = nullptr;
}

PlaybackDocument* CurrentMidiDoc() { return g_current; }
void SetCurrentMidiDoc(PlaybackDocument* doc) { g_current = doc; }

}  // namespace framework
