/*
 * Stores command handlers by id range and passes commands along a chain of targets. Execution and
 * state updates search the same entries separately, so a command's handler and its updater may
 * come from different registrations.
 */
#include "framework/command_target.h"

namespace framework {

void CommandMap::on(int id, std::function<void()> handler, Updater update) {
    Handler h;
    // An empty handler stays empty; wrapped in the lambda it would count as present and throw when
    // called.
    if (handler) h = [handler = std::move(handler)](int) { handler(); };
    m_entries.push_back({id, id, std::move(h), std::move(update)});
}

void CommandMap::onRange(int first, int last, Handler handler, Updater update) {
    m_entries.push_back({first, last, std::move(handler), std::move(update)});
}

void CommandMap::onUpdate(int first, int last, Updater update) {
    m_entries.push_back({first, last, Handler{}, std::move(update)});
}

const CommandMap::Entry* CommandMap::find(int id, bool wantHandler) const {
    for (const Entry& e : m_entries) {
        if (id < e.first || id > e.last) continue;
        // Entries without the wanted kind are passed over, so an update-only entry does not hide a
        // later handler. Among those that qualify, the first registered wins.
        if (wantHandler ? bool(e.handler) : bool(e.update)) return &e;
    }
    return nullptr;
}

bool CommandMap::execute(int id) const {
    const Entry* e = find(id, true);
    if (!e) return false;
    e->handler(id);
    return true;
}

bool CommandMap::update(CommandUpdate& u) const {
    if (const Entry* e = find(u.id, false)) {
        u.enabled = true;
        e->update(u);
        return true;
    }
    if (find(u.id, true)) {
        u.enabled = true;
        return true;
    }
    return false;
}

bool routeCommand(std::span<CommandTarget* const> chain, int id) {
    for (CommandTarget* t : chain)
        if (t && t->onCommand(id)) return true;
    return false;
}

CommandUpdate routeUpdate(std::span<CommandTarget* const> chain, int id) {
    CommandUpdate u(id);
    for (CommandTarget* t : chain)
        if (t && t->onUpdateCommand(u)) return u;
    // Nobody decided the state, so the command keeps its initial disabled value.
    return u;
}

}  // namespace framework
