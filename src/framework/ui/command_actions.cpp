#include "framework/ui/command_actions.h"

#include <QAction>
#include <QIconEngine>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QWidget>
#include <algorithm>
#include <optional>

#include "platform/strings.h"

namespace framework {
namespace {
constexpr const char* kCommandProperty = "qvCommandId";

// An icon drawn by its command's icon function when its pixels are first asked for. It counts
// as an icon before then (the function must not answer a null icon).
class DeferredCommandIcon final : public QIconEngine {
public:
    explicit DeferredCommandIcon(std::function<QIcon()> draw) : m_draw(std::move(draw)) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        return icon().pixmap(size / scale, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("qvDeferredCommandIcon"); }
    QIconEngine* clone() const override { return new DeferredCommandIcon(*this); }

private:
    const QIcon& icon() {
        if (!m_icon) m_icon = m_draw();
        return *m_icon;
    }
    std::function<QIcon()> m_draw;
    std::optional<QIcon> m_icon;
};

}  // namespace

MenuNode menuItem(int commandId, std::uint32_t textId) { return MenuNode{textId, commandId, {}}; }
MenuNode menuPopup(std::uint32_t textId, std::vector<MenuNode> children) {
    return MenuNode{textId, 0, std::move(children)};
}
MenuNode menuSeparator() { return MenuNode{}; }

MenuNode menuFromOutline(std::string_view outline, const NamedNode& named, const NamedNode& command) {
    MenuNode root;
    std::vector<MenuNode*> open{&root};  // open[d] receives the entries of depth d
    while (!outline.empty()) {
        const std::size_t end = std::min(outline.find('\n'), outline.size());
        std::string_view line = outline.substr(0, end);
        outline.remove_prefix(std::min(end + 1, outline.size()));
        const std::size_t indent = line.find_first_not_of(' ');
        if (indent == std::string_view::npos) continue;
        line.remove_prefix(indent);
        const std::size_t depth = std::min(indent / 2, open.size() - 1);
        open.resize(depth + 1);
        std::vector<MenuNode>& into = open.back()->children;
        if (line == "-") {
            into.push_back(menuSeparator());
            continue;
        }
        const std::size_t bar = line.rfind('|');
        MenuNode node;
        node.caption = QString::fromUtf8(line.substr(0, bar)).replace(QStringLiteral("\\t"), QStringLiteral("\t"));
        if (bar != std::string_view::npos) {
            const std::string_view ref = line.substr(bar + 1);
            bool isNumber = false;
            const int id = QString::fromUtf8(ref).toInt(&isNumber);
            const bool isPart = !ref.empty() && ref.front() == '@';
            if (isNumber) {
                node.commandId = id;
            } else if (const NamedNode& find = isPart ? named : command; find) {
                const QString caption = node.caption;
                node = find(isPart ? ref.substr(1) : ref);
                if (!caption.isEmpty()) node.caption = caption;
            }
            into.push_back(std::move(node));
            continue;
        }
        into.push_back(std::move(node));
        open.push_back(&into.back());
    }
    return root;
}

int commandIdOf(const QAction* action) {
    return action ? action->property(kCommandProperty).toInt() : 0;
}

void setCommandIdOf(QAction* action, int id) {
    if (action) action->setProperty(kCommandProperty, id);
}

CommandActions::CommandActions(QWidget* window, Route route, Update update, TextsOf texts, IconOf icons)
    : QObject(window), m_window(window), m_route(std::move(route)), m_update(std::move(update)),
      m_texts(std::move(texts)), m_icons(std::move(icons)) {}

QAction* CommandActions::makeAction(int id, QObject* parent) {
    auto* a = new QAction(parent);
    a->setProperty(kCommandProperty, id);
    const CommandTexts t = m_texts ? m_texts(id) : CommandTexts{};
    a->setText(t.menuText.isEmpty() ? t.toolTip : t.menuText);
    applyTexts(a, t);
    if (m_icons) a->setIcon(QIcon(new DeferredCommandIcon([icons = m_icons, id] { return icons(id); })));
    a->setEnabled(false);
    connect(a, &QAction::triggered, this, [this, id] { execute(id); });
    return a;
}

void CommandActions::applyTexts(QAction* a, const CommandTexts& t) {
    a->setStatusTip(t.prompt);
    a->setToolTip(t.toolTip.isEmpty() ? QString(t.menuText).remove(u'&') : t.toolTip);
}

QAction* CommandActions::action(int id) {
    auto it = m_shared.find(id);
    if (it != m_shared.end()) return it->second;
    QAction* a = makeAction(id, m_window);
    a->setShortcutContext(Qt::WindowShortcut);
    // The shared action only carries the accelerator; it stays enabled so that its keys always
    // reach execute(), which asks the update handler of the window active at that moment. (Menus
    // and bars show their own actions, whose states would go stale here between two updates.)
    a->setEnabled(true);
    m_window->addAction(a);
    m_shared.emplace(id, a);
    return a;
}

void CommandActions::setAccelerators(std::span<const Accelerator> accelerators) {
    std::map<int, QList<QKeySequence>> keys;
    for (const Accelerator& acc : accelerators) keys[acc.commandId].push_back(acc.keys);
    for (auto& [id, seqs] : keys) action(id)->setShortcuts(seqs);
}

namespace {
QString captionOf(const MenuNode& n) { return n.caption.isEmpty() ? platform::loadQString(n.textId) : n.caption; }
}  // namespace

namespace {

// A pop-up's items wait until the pop-up is first opened or searched (FillMenu): a window builds
// the menus of every document kind it shows, and a run opens few of their items.
class PendingItems final : public QObject {
public:
    PendingItems(QMenu* menu, MenuNode node, std::function<void(QMenu*, const MenuNode&)> fill)
        : QObject(menu), m_node(std::move(node)), m_fill(std::move(fill)) {}
    void run() {
        auto* menu = static_cast<QMenu*>(parent());
        const MenuNode node = std::move(m_node);
        const auto fill = std::move(m_fill);
        delete this;  // first, so that the menu counts as filled while its items are made
        fill(menu, node);
    }

private:
    MenuNode m_node;
    std::function<void(QMenu*, const MenuNode&)> m_fill;
};

}  // namespace

void FillMenu(QMenu* menu) {
    if (!menu) return;
    // Not findChild: without its own meta-object that would take any child for one.
    for (QObject* child : menu->children())
        if (auto* pending = dynamic_cast<PendingItems*>(child)) return pending->run();
}

QMenu* CommandActions::buildMenu(const MenuNode& popup, QWidget* parent) {
    auto* menu = new QMenu(captionOf(popup), parent);
    new PendingItems(menu, popup, [this](QMenu* m, const MenuNode& node) { fillMenu(m, node); });
    // Connected before anyone else's: the items exist for every later handler of the signal.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        FillMenu(menu);
        updateActions(menu->actions());
    });
    return menu;
}

void CommandActions::fillMenu(QMenu* menu, const MenuNode& popup) {
    for (const MenuNode& n : popup.children) {
        if (!n.children.empty()) {
            menu->addMenu(buildMenu(n, menu));
        } else if (n.commandId == 0) {
            menu->addSeparator();
        } else {
            // Each item has an action of its own: windows of different kinds give one id different
            // captions (the image editor's tools share ids with score commands). The shared action
            // keeps the accelerator, shown here as text.
            QAction* a = makeAction(n.commandId, menu);
            if (n.texts) applyTexts(a, *n.texts);
            a->setIconVisibleInMenu(false);
            QString text = !n.caption.isEmpty() ? n.caption : n.textId ? platform::loadQString(n.textId) : a->text();
            if (!text.contains(u'\t'))
                if (auto it = m_shared.find(n.commandId); it != m_shared.end() && !it->second->shortcut().isEmpty())
                    text += u'\t' + it->second->shortcut().toString(QKeySequence::NativeText);
            a->setText(text);
            menu->addAction(a);
        }
    }
}

void CommandActions::fillMenuBar(QMenuBar* bar, const MenuNode& root) {
    bar->clear();
    for (const MenuNode& n : root.children) bar->addMenu(buildMenu(n, bar));
}

std::vector<QMenu*> CommandActions::buildMenus(const MenuNode& root, QWidget* parent) {
    std::vector<QMenu*> menus;
    for (const MenuNode& n : root.children) menus.push_back(buildMenu(n, parent));
    return menus;
}

void CommandActions::showMenus(QMenuBar* bar, const std::vector<QMenu*>& menus) {
    bar->clear();  // the pop-ups own their menu actions, so they survive for the next swap
    for (QMenu* m : menus) bar->addAction(m->menuAction());
}

std::vector<QAction*> CommandActions::fillToolBar(QToolBar* bar, std::span<const int> buttons) {
    std::vector<QAction*> out;
    for (int id : buttons) {
        if (id == 0) {
            out.push_back(bar->addSeparator());
            continue;
        }
        QAction* a = makeAction(id, bar);
        // The bar's button shows the shared action's accelerator in its tooltip.
        if (auto it = m_shared.find(id); it != m_shared.end() && !it->second->shortcut().isEmpty())
            a->setToolTip(a->toolTip() + " (" + it->second->shortcut().toString(QKeySequence::NativeText) + ")");
        bar->addAction(a);
        out.push_back(a);
    }
    if (std::find(m_toolBars.begin(), m_toolBars.end(), bar) == m_toolBars.end()) {
        m_toolBars.push_back(bar);
        connect(bar, &QObject::destroyed, this, [this, bar] { std::erase(m_toolBars, bar); });
    }
    return out;
}

void CommandActions::apply(QAction* a, const CommandUpdate& u) {
    a->setEnabled(u.enabled);
    if (u.check >= 0) {
        a->setCheckable(true);
        a->setChecked(u.check != 0);
    } else if (a->isCheckable()) {
        a->setChecked(false);
        a->setCheckable(false);
    }
    if (u.text) a->setText(*u.text);
    if (u.visible) a->setVisible(*u.visible);
}

void CommandActions::updateActions(const QList<QAction*>& actions) {
    for (QAction* a : actions) {
        const int id = commandIdOf(a);
        if (id && m_update) apply(a, m_update(id));
    }
}

void CommandActions::updateToolBars() {
    for (QToolBar* bar : m_toolBars)
        if (bar->isVisible()) updateActions(bar->actions());
}

bool CommandActions::execute(int id) {
    if (m_update && !m_update(id).enabled) return false;
    return m_route && m_route(id);
}

}  // namespace framework
