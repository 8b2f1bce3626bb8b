// The environment a started program runs in: a home of its own, so its settings, state and
// runtime folders never touch the user's, and Qt's offscreen platform.
#pragma once

#include <QProcessEnvironment>
#include <filesystem>

namespace app {

inline QProcessEnvironment programEnvironment(const std::filesystem::path& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString h = QString::fromStdString(home.string());
    env.insert("HOME", h);
    env.insert("XDG_CONFIG_HOME", h + "/.config");
    env.insert("XDG_STATE_HOME", h + "/.local/state");
    env.insert("XDG_CACHE_HOME", h + "/.cache");
    env.insert("XDG_RUNTIME_DIR", h + "/run");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

}  // namespace app
