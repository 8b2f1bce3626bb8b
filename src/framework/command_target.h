// Numbered commands. Menu items, toolbar buttons and accelerators carry command ids; a command goes
// along a chain of targets (view, document, frame, application) until one handles it. Before a
// menu opens and while the program is idle, each id's update handler decides whether its item is
// enabled, checked or shows a radio mark.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace framework {

// The state an update handler decides for one command id.
struct CommandUpdate {
    explicit CommandUpdate(int commandId) : id(commandId) {}
    int id;
    bool enabled = false;
    int check = -1;  // -1 not a toggle, 0 clear, 1 checked, 2 indeterminate
    bool radio = false;
    std::optional<QString> text;
    std::optional<bool> visible;  // unset: as it is

    void enable(bool on = true) { enabled = on; }
    void setCheck(bool on) { check = on ? 1 : 0; }
    void setRadio(bool on) {
        check = on ? 1 : 0;
        radio = true;
    }
    void setText(const QString& t) { text = t; }
};

// The handlers of one target, by id or id range.
class CommandMap {
public:
    using Handler = std::function<void(int id)>;
    using Updater = std::function<void(CommandUpdate&)>;

    // A handler of one id; `update` decides its state (without one, the command is enabled).
    void on(int id, std::function<void()> handler, Updater update = {});
    // A handler of the ids first..last.
    void onRange(int first, int last, Handler handler, Updater update = {});
    // Only an update handler (status panes, items handled elsewhere).
    void onUpdate(int first, int last, Updater update);

    // True when an entry handled the command.
    bool execute(int id) const;
    // True when an entry would run the command (an update handler alone runs nothing).
    bool handles(int id) const { return find(id, true) != nullptr; }
    // True when an entry decided the state: its update handler ran with `u` enabled beforehand, or
    // it has a command handler and no update handler (enabled).
    bool update(CommandUpdate& u) const;

private:
    struct Entry {
        int first;
        int last;
        Handler handler;
        Updater update;
    };
    const Entry* find(int id, bool wantHandler) const;
    std::vector<Entry> m_entries;
};

class CommandTarget {
public:
    virtual ~CommandTarget() = default;
    virtual bool onCommand(int id) { return m_commands.execute(id); }
    virtual bool onUpdateCommand(CommandUpdate& u) { return m_commands.update(u); }
    // True when this target has a handler of the command, whatever its state now.
    virtual bool handlesCommand(int id) const { return m_commands.handles(id); }

protected:
    CommandMap& commands() { return m_commands; }

private:
    CommandMap m_commands;
};

// Sends the command along the chain (null targets are skipped); true when one handled it.
bool routeCommand(std::span<CommandTarget* const> chain, int id);
// The state of the command: the first target that decides it, else disabled (a command nobody
// handles cannot be chosen).
CommandUpdate routeUpdate(std::span<CommandTarget* const> chain, int id);

}  // namespace framework
