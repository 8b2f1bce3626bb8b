/*
 * Holds a non-owning pointer to the current playback document, null until one is set.
 */
#include "framework/playback_messages.h"

namespace framework {
namespace {
PlaybackDocument* g_current = nullptr;
}

PlaybackDocument* CurrentPlaybackDocument() { return g_current; }
void SetCurrentPlaybackDocument(PlaybackDocument* doc) { g_current = doc; }

}  // namespace framework
