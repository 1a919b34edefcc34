#pragma once

#include "engine/plugin_registry.h"

// Registers the host half of every platform service with the engine's registry, each under
// its own key, in a fixed order.
void RegisterGeneratedPlugins(tamsu::engine::PluginRegistry *registry);
