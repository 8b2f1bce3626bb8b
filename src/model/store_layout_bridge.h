// The engine's layout behind the store's editing operations: the implementation of
// store::LayoutHooks that forwards to the entry points of model/layout. Every score engine
// installs it when it is made, so the store lays out what it edits once an engine exists.
#pragma once

namespace model {

// Installs the bridge (once; later calls do nothing).
void installStoreLayoutBridge();

}  // namespace model
