/*
 * Shows a menu of tiles over the whole window, filtered as the user types. build_frame() makes the
 * lasting parts; populate() empties the body and refills it, either with the pinned, recent and
 * menu-tree blocks or, for a non-blank query, with one grid of matches. Pages, the Store and Quick
 * Setup travel as MenuEntry values, with reserved indices marking the two that are not pages. A
 * page click ends in go(), which records the label, hides the overlay and selects the page; an
 * action tile hides the overlay and then calls the window. query_ and first_match_ carry the
 * search state between events.
 */
#include "ui/shell/nav_launcher.h"

#include "core/platform/user_prefs.h"
#include "ui/shell/menu_tree.h"
#include "ui/kit/theme.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>

namespace {

QString launcher_colour(const char* name) { return theme::THEME().value(QString::fromLatin1(name)); }

// Shared by nav_items, which leaves such a page out, and home_entry, which picks it up; with one
// test for both, Home is pinned at the top and not repeated in the tree.
bool is_home(const QString& label) { return label.trimmed().toLower() == QLatin1String("home"); }

const QString DASHBOARD = QStringLiteral("Dashboard");
const QString QUICK_SETUP = QStringLiteral("Quick Setup");
const QString SETUP_ICON = QStringLiteral("\u2699");
const QString HOME_ICON = QStringLiteral("\U0001F3E0");
const QString STORE_ICON = QStringLiteral("\U0001F3EA");

// A transparent row of the body (section header, recent chips).
std::pair<QWidget*, QHBoxLayout*> body_row(QWidget* body, const QString& name, const QMargins& margins)
{
    // The row gets body as its parent but joins no layout here: the caller fills it and adds it to
    // body_layout_ itself.
    auto* row = new QWidget(body);
    row->setObjectName(name);
    row->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(margins);
    layout->setSpacing(9);
    return {row, layout};
}

} // namespace

namespace nav_launcher {

// Labels as stored, newest first, because record_recent prepends. A value that is not an array or
// a std::exception from the preferences gives an empty list, so the menu opens without the recent
// row instead of failing.
QStringList recent_labels()
{
    try {
        const QJsonValue v = prefs().get(QString::fromLatin1(RECENT_KEY), QJsonArray());
        if (!v.isArray())
            return {};
        QStringList out;
        // An element that is not a string becomes a null string here; build_recent drops labels
        // that match no page.
        for (const QJsonValue& e : v.toArray())
            out << e.toString();
        return out;
    } catch (const std::exception&) {
        return {};
    }
}

void record_recent(const QString& label)
{
    try {
        QStringList list = recent_labels();
        // Removing before prepending keeps a label from appearing twice: from [A, B, C], recording
        // C stores [C, A, B]. The cap is applied after that, so it is the oldest labels that drop
        // out.
        list.removeAll(label);
        list.prepend(label);
        QJsonArray stored;
        for (const QString& l : list.mid(0, RECENT_MAX))
            stored.append(l);
        prefs().set(QString::fromLatin1(RECENT_KEY), stored);
    } catch (const std::exception&) {
        // The navigation that asked goes on regardless.
    }
}

// The keys have to be spelled like the section names of menu_tree. A section missing here gets the
// same grey as "More".
QString section_colour(const QString& section)
{
    static const QHash<QString, QString> colours = {
        {menu_tree::society_section(), QStringLiteral("#5b8cff")},
        {QStringLiteral("Accounting"), QStringLiteral("#34d399")},
        {QStringLiteral("Reports"), QStringLiteral("#f59e0b")},
        {QStringLiteral("Tools"), QStringLiteral("#a78bfa")},
        {QStringLiteral("Settings"), QStringLiteral("#f472b6")},
        {QString::fromLatin1(menu_tree::MORE), QStringLiteral("#94a3b8")},
    };
    return colours.value(section, QStringLiteral("#94a3b8"));
}

} // namespace nav_launcher

using nav_launcher::MenuEntry;

// ---------------------------------------------------------------------------
// Frame

NavLauncher::NavLauncher(MainWindow& window) : LauncherOverlay(&window), window_(&window)
{
    setObjectName(QStringLiteral("nav_launcher"));
    // A plain QWidget subclass does not paint a style sheet background without this attribute, and
    // the dimmed backdrop set in apply_theme would not show.
    setAttribute(Qt::WA_StyledBackground, true);
    hide();
    // Has to run before apply_theme, which uses the widgets it creates. The overlay is hidden at
    // this point, so apply_theme does not fill the body yet; open_launcher does that.
    build_frame();
    apply_theme();
}

void NavLauncher::build_frame()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto* centre = new QHBoxLayout();
    panel_ = new QFrame(this);
    panel_->setObjectName(QStringLiteral("launcher_panel"));
    // The panel takes the fixed size that open_launcher gives it, and the stretches on all four
    // sides keep it centred.
    panel_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    centre->addStretch();
    centre->addWidget(panel_);
    centre->addStretch();
    root->addStretch();
    root->addLayout(centre);
    root->addStretch();

    auto* column = new QVBoxLayout(panel_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    header_ = new QFrame(panel_);
    auto* head = new QHBoxLayout(header_);
    head->setContentsMargins(24, 16, 18, 16);
    title_ = new QLabel(QStringLiteral("Jump to\u2026"), header_);
    hint_ = new QLabel(QStringLiteral("type to search  \u00B7  Esc to close"), header_);
    close_btn_ = new QPushButton(QStringLiteral("\u2715"), header_);
    close_btn_->setFixedSize(30, 30);
    close_btn_->setCursor(Qt::PointingHandCursor);
    connect(close_btn_, &QPushButton::clicked, this, &NavLauncher::close_launcher);
    head->addWidget(title_);
    head->addStretch();
    head->addWidget(hint_);
    head->addWidget(close_btn_);
    column->addWidget(header_);

    auto* search_row = new QFrame(panel_);
    search_row->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    auto* search_layout = new QVBoxLayout(search_row);
    search_layout->setContentsMargins(24, 14, 24, 2);
    search_ = new QLineEdit(search_row);
    search_->setPlaceholderText(QStringLiteral("Search the menu \u2014 type a screen name\u2026"));
    search_->setClearButtonEnabled(true);
    // Lets eventFilter see Escape and Enter before the line edit handles them.
    search_->installEventFilter(this);
    connect(search_, &QLineEdit::textChanged, this, &NavLauncher::on_search);
    search_layout->addWidget(search_);
    column->addWidget(search_row);

    scroll_ = new QScrollArea(panel_);
    // The body follows the width of the viewport, so the grids share out what is there and the
    // switched-off horizontal bar is not needed for them.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    body_ = new QWidget();
    body_->setStyleSheet(QStringLiteral("background: transparent;"));
    body_layout_ = new QVBoxLayout(body_);
    body_layout_->setContentsMargins(24, 12, 24, 24);
    body_layout_->setSpacing(2);
    // body_ was made without a parent; the scroll area takes ownership of it here.
    scroll_->setWidget(body_);
    column->addWidget(scroll_, 1);
}

void NavLauncher::apply_theme()
{
    setStyleSheet(QStringLiteral("#nav_launcher { background: rgba(5, 8, 16, 0.88); }"));
    panel_->setStyleSheet(QStringLiteral("#launcher_panel { background: %1; border: 1px solid %2; border-radius: 16px; }")
                              .arg(launcher_colour("bg_sidebar"), launcher_colour("border")));
    // Without a selector this style reaches the header's children too, which is why the two labels
    // and the close button below set border: none themselves.
    header_->setStyleSheet(QStringLiteral("border-bottom: 1px solid %1;").arg(launcher_colour("border")));
    title_->setStyleSheet(QStringLiteral("color: %1; font-size: 17px; font-weight: bold; background: transparent;"
                                         " border: none;")
                              .arg(launcher_colour("text_primary")));
    hint_->setStyleSheet(
        QStringLiteral("color: %1; font-size: 12px; background: transparent; border: none;").arg(launcher_colour("text_dim")));
    close_btn_->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; color: %1;"
                                             " font-size: 16px; } QPushButton:hover { color: %2; }")
                                  .arg(launcher_colour("text_secondary"), launcher_colour("accent")));
    search_->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 10px;"
                                          " padding: 9px 12px; font-size: 13px; color: %3; }"
                                          " QLineEdit:focus { border-color: %4; }")
                               .arg(launcher_colour("bg_hover"), launcher_colour("border"), launcher_colour("text_primary"), launcher_colour("accent")));
    // The body takes the palette when it is built.
    if (isVisible())
        populate();
}

// ---------------------------------------------------------------------------
// Opening, closing, keys

void NavLauncher::open_launcher()
{
    if (QWidget* parent = parentWidget()) {
        // Covers the parent from its top left corner. The sizes are taken at opening and the
        // fractions cut off: a parent of 1366 x 768 gives a panel of 1256 x 691.
        setGeometry(QRect(QPoint(0, 0), parent->size()));
        panel_->setFixedSize(int(double(parent->width()) * 0.92), int(double(parent->height()) * 0.9));
    }
    {
        // clear() would emit textChanged and have on_search build the body one extra time. With
        // the signal blocked, query_ does not follow the field, so it has to be cleared by hand
        // before populate.
        const QSignalBlocker quiet(search_);
        search_->clear();
    }
    query_.clear();
    populate();
    show();
    raise();
    // Typing goes straight into the search field, which is also what brings Escape and Enter to
    // the event filter.
    search_->setFocus(Qt::OtherFocusReason);
}

// Hides without clearing: the tiles and the query stay until open_launcher resets them.
void NavLauncher::close_launcher() { hide(); }

void NavLauncher::on_search(const QString& text)
{
    // Kept as typed; populate trims and lower-cases its own copy. The signal arrives
    // synchronously, so first_match_ already fits the text when Enter is pressed.
    query_ = text;
    populate();
}

bool NavLauncher::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == search_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            // Escape works in two steps: the first press empties a filled field, which brings the
            // full menu back through textChanged, and the next one closes the overlay.
            if (!search_->text().isEmpty())
                search_->clear();
            else
                close_launcher();
            // Returning true ends the handling of the key here, so neither the line edit nor an
            // outer handler acts on it as well.
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            activate_first();
            return true;
        }
    }
    return LauncherOverlay::eventFilter(watched, event);
}

void NavLauncher::activate_first()
{
    // Unset when the query is blank or nothing matched; Enter then does nothing.
    if (!first_match_)
        return;
    // Taken by value, so the index and label stay valid whatever happens to first_match_ while the
    // window acts on them.
    const auto [index, label] = *first_match_;
    // The reserved indices are sorted out before go(), which would otherwise record them as recent
    // pages and pass them to select_page.
    if (index == nav_launcher::QUICK_SETUP_INDEX) {
        run_setup();
        return;
    }
    if (index == nav_launcher::STORE_INDEX) {
        close_launcher();
        window_->open_store();
        return;
    }
    go(index, label);
}

void NavLauncher::go(int index, const QString& label)
{
    // Recorded before the page changes. A std::exception from the preferences is swallowed in
    // record_recent, so it cannot stop the navigation.
    nav_launcher::record_recent(label);
    close_launcher();
    window_->select_page(index);
}

bool NavLauncher::offers_setup() const { return window_->offers_setup_wizard(); }

void NavLauncher::run_setup()
{
    // Hidden first, so the overlay does not lie over what the window opens.
    close_launcher();
    window_->open_setup_wizard();
}

void NavLauncher::clear_body()
{
    // Disposed of, never left without a parent: no stray top-level widgets.
    while (body_layout_->count() > 0) {
        QLayoutItem* item = body_layout_->takeAt(0);
        // Stretches have no widget, so for them just the item is deleted. For the rest, hide()
        // takes the old widget off the screen at once, while deleteLater leaves its destruction to
        // the event loop.
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

// ---------------------------------------------------------------------------
// Entries

std::vector<MenuEntry> NavLauncher::nav_items() const
{
    std::vector<MenuEntry> out;
    const std::vector<PageEntry>& pages = window_->pages();
    for (size_t i = 0; i < pages.size(); ++i) {
        // The index is the position in the full page list, not in the result, because select_page
        // counts Home as well: Home, Members, Billing yields Members with 1 and Billing with 2.
        if (!is_home(pages[i].label))
            out.push_back({int(i), pages[i].label, pages[i].icon});
    }
    return out;
}

std::optional<MenuEntry> NavLauncher::home_entry() const
{
    const std::vector<PageEntry>& pages = window_->pages();
    // The first home page wins. It is listed as "Dashboard", so a search finds it by that word and
    // not by "home"; its own icon is kept unless it is empty.
    for (size_t i = 0; i < pages.size(); ++i) {
        if (is_home(pages[i].label))
            return MenuEntry{int(i), DASHBOARD, pages[i].icon.isEmpty() ? HOME_ICON : pages[i].icon};
    }
    return std::nullopt;
}

std::optional<MenuEntry> NavLauncher::store_entry() const
{
    if (!window_->offers_store())
        return std::nullopt;
    return MenuEntry{nav_launcher::STORE_INDEX, QString::fromLatin1(nav_launcher::STORE_LABEL), STORE_ICON};
}

std::vector<MenuEntry> NavLauncher::searchables(const std::vector<MenuEntry>& items) const
{
    // The order decides what Enter opens, since populate_results takes the front match: Home, the
    // Store, the pages in registry order, then Quick Setup.
    std::vector<MenuEntry> out;
    if (const std::optional<MenuEntry> home = home_entry())
        out.push_back(*home);
    // Ahead of the pages, so "store" finds it before "Backup & Restore".
    if (const std::optional<MenuEntry> store = store_entry())
        out.push_back(*store);
    out.insert(out.end(), items.begin(), items.end());
    if (offers_setup())
        out.push_back({nav_launcher::QUICK_SETUP_INDEX, QUICK_SETUP, SETUP_ICON});
    return out;
}

QPushButton* NavLauncher::entry_tile(const MenuEntry& e)
{
    // The two reserved indices get tiles that call the window directly; the other entries become
    // page tiles that go through go().
    if (e.index == nav_launcher::QUICK_SETUP_INDEX)
        return make_action_tile(e.label, e.icon, [this] { window_->open_setup_wizard(); });
    if (e.index == nav_launcher::STORE_INDEX)
        return make_action_tile(e.label, e.icon, [this] { window_->open_store(); });
    return make_tile(e.index, e.label, e.icon);
}

// ---------------------------------------------------------------------------
// Body

void NavLauncher::populate()
{
    // The body is rebuilt from scratch, so pages, offers, recent labels and palette colours are
    // read anew at this point.
    clear_body();
    const std::vector<MenuEntry> items = nav_items();
    // A query of spaces trims to nothing and shows the full menu, just as an empty one does.
    const QString q = query_.trimmed().toLower();
    if (!q.isEmpty()) {
        populate_results(items, q);
        body_layout_->addStretch();
        return;
    }
    // Forgets the match of an earlier search; otherwise Enter on the full menu would still open
    // it.
    first_match_.reset();
    build_pinned();
    build_recent(items);

    const bool wants_setup = offers_setup();
    bool setup_added = false;
    // The Store has its place in the menu tree like a page.
    std::vector<MenuEntry> placed = items;
    // Added to a copy, so that build_recent, which maps page labels to page indices, does not see
    // the reserved index.
    if (const std::optional<MenuEntry> store = store_entry())
        placed.push_back(*store);
    const auto tree = menu_tree::build_tree(placed, [](const MenuEntry& e) { return e.label; });
    for (const auto& section : tree) {
        section_header(section.name);
        for (size_t g = 0; g < section.groups.size(); ++g) {
            group_header(section.groups[g].name);
            QList<QPushButton*> tiles;
            for (const MenuEntry& e : section.groups[g].items)
                tiles << entry_tile(e);
            // Quick Setup is not a page and so is missing from the tree; it is appended to the
            // first group of Settings. setup_added keeps it to one tile.
            if (wants_setup && !setup_added && section.name == QLatin1String("Settings") && g == 0) {
                tiles << make_action_tile(QUICK_SETUP, SETUP_ICON, [this] { window_->open_setup_wizard(); });
                setup_added = true;
            }
            add_grid(tiles);
        }
    }
    // build_tree leaves out sections without items, so with no page under Settings the loop never
    // meets that name and the section is made here for the one tile.
    if (wants_setup && !setup_added) {
        section_header(QStringLiteral("Settings"));
        add_grid({make_action_tile(QUICK_SETUP, SETUP_ICON, [this] { window_->open_setup_wizard(); })});
    }
    body_layout_->addStretch();
}

QLabel* NavLauncher::caption(const QString& text, const QString& padding)
{
    auto* l = new QLabel(text, body_);
    l->setObjectName(QStringLiteral("launcher_caption"));
    l->setStyleSheet(QStringLiteral("color: %1; font-size: 10px; font-weight: 700; letter-spacing: 1.4px;"
                                    " padding: %2; background: transparent;")
                         .arg(launcher_colour("text_dim"), padding));
    body_layout_->addWidget(l);
    // Handed back so that a caller can change it further, as group_header does with the object
    // name.
    return l;
}

void NavLauncher::build_pinned()
{
    const std::optional<MenuEntry> home = home_entry();
    if (!home)
        return;
    caption(QStringLiteral("\U0001F3E0  DASHBOARD"));
    add_grid({make_tile(home->index, home->label, home->icon)});
}

void NavLauncher::build_recent(const std::vector<MenuEntry>& items)
{
    // The preferences hold labels alone, so the index and icon are looked up among the present
    // pages. A label whose page is gone finds no entry and gets no chip.
    QHash<QString, std::pair<int, QString>> by_label;
    for (const MenuEntry& e : items)
        by_label.insert(e.label, {e.index, e.icon}); // a later page of the same label wins
    QStringList recent;
    // Walks the stored list and not the hash, which keeps the newest page first.
    for (const QString& l : nav_launcher::recent_labels()) {
        if (by_label.contains(l))
            recent << l;
    }
    if (recent.isEmpty())
        return;
    caption(QStringLiteral("\u2B50  RECENT"));
    const auto [row, layout] = body_row(body_, QStringLiteral("launcher_recent"), QMargins(0, 0, 0, 4));
    const QString qss = QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 17px;"
                                       " padding: 0 16px; font-size: 12.5px; color: %3;"
                                       // The application's min-height would win over a fixed height.
                                       " min-height: 32px; max-height: 32px; }"
                                       " QPushButton:hover { border-color: %4; }")
                            .arg(launcher_colour("bg_hover"), launcher_colour("border"), launcher_colour("text_primary"), launcher_colour("accent"));
    for (const QString& l : recent) {
        const auto [index, icon] = by_label.value(l);
        auto* chip = new QPushButton(icon + QStringLiteral("  ") + l, row);
        chip->setCursor(Qt::PointingHandCursor);
        // Agrees with the style: 32 px of content plus a 1 px border above and below is 34, and
        // the radius of 17 is half of that, which makes the ends round.
        chip->setFixedHeight(34);
        chip->setStyleSheet(qss);
        chip->setProperty("menu_label", l);
        chip->setProperty("menu_index", index);
        // index = index copies the structured binding into an ordinary capture; l is copied too,
        // since the loop's list is gone when the chip is clicked.
        connect(chip, &QPushButton::clicked, this, [this, index = index, l] { go(index, l); });
        layout->addWidget(chip);
    }
    layout->addStretch();
    body_layout_->addWidget(row);
}

void NavLauncher::section_header(const QString& name)
{
    const auto [row, layout] = body_row(body_, QStringLiteral("launcher_section"), QMargins(0, 16, 0, 6));
    auto* dot = new QLabel(row);
    dot->setObjectName(QStringLiteral("section_dot"));
    dot->setFixedSize(11, 11);
    // The dot has no text; its colour is what tells the sections apart.
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(nav_launcher::section_colour(name)));
    auto* label = new QLabel(name, row);
    label->setObjectName(QStringLiteral("section_name"));
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; font-weight: 800; letter-spacing: 0.5px;"
                                        " background: transparent;")
                             .arg(launcher_colour("text_primary")));
    layout->addWidget(dot);
    layout->addWidget(label);
    layout->addStretch();
    body_layout_->addWidget(row);
}

void NavLauncher::group_header(const QString& name)
{
    // The single unnamed group of Settings and "More" gets no caption: its tiles follow the
    // section header directly.
    if (name.isEmpty())
        return;
    // Replaces the name that caption set, so group captions can be told from the DASHBOARD, RECENT
    // and RESULTS ones.
    caption(name.toUpper(), QStringLiteral("6px 0 4px"))->setObjectName(QStringLiteral("launcher_group"));
}

void NavLauncher::add_grid(const QList<QPushButton*>& tiles)
{
    auto* grid_host = new QWidget(body_);
    grid_host->setObjectName(QStringLiteral("launcher_grid"));
    grid_host->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* grid = new QGridLayout(grid_host);
    grid->setContentsMargins(0, 0, 0, 8);
    grid->setHorizontalSpacing(11);
    grid->setVerticalSpacing(11);
    // Equal stretch on all columns keeps the tiles of a row equally wide whatever their labels.
    for (int c = 0; c < nav_launcher::COLS; ++c)
        grid->setColumnStretch(c, 1);
    for (int i = 0; i < tiles.size(); ++i) {
        tiles[i]->setParent(grid_host);
        // Fills row by row: tile 0 starts the first row and tile COLS the second.
        grid->addWidget(tiles[i], i / nav_launcher::COLS, i % nav_launcher::COLS);
    }
    // A grid leaves out the spacing of empty columns: fill a short first row
    // so its tiles are as wide as those of a full one.
    for (int c = int(tiles.size()); c < nav_launcher::COLS; ++c) {
        auto* filler = new QWidget(grid_host);
        filler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        grid->addWidget(filler, 0, c);
    }
    body_layout_->addWidget(grid_host);
}

QPushButton* NavLauncher::make_tile(int index, const QString& label, const QString& icon)
{
    // Made inside the body so it is never without a parent; add_grid places it.
    auto* tile = new QPushButton(body_);
    tile->setCursor(Qt::PointingHandCursor);
    // The texts sit in child labels, which the button's own size hint does not count, so the
    // height is set here. It agrees with the style: 56 px of content and two 1 px borders make 58.
    tile->setMinimumHeight(58);
    tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Record on the widget which entry it stands for, as the recent chips do. Tiles from
    // make_action_tile carry -1.
    tile->setProperty("menu_label", label);
    tile->setProperty("menu_index", index);
    tile->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 12px;"
                                       " text-align: left; padding: 0px; min-height: 56px; } QPushButton:hover { border-color: %3; }")
                            .arg(launcher_colour("bg_hover"), launcher_colour("border"), launcher_colour("accent")));
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(13, 8, 12, 8);
    row->setSpacing(11);
    auto* icon_lbl = new QLabel(icon, tile);
    icon_lbl->setObjectName(QStringLiteral("tile_icon"));
    icon_lbl->setFixedWidth(26);
    icon_lbl->setAlignment(Qt::AlignCenter);
    icon_lbl->setStyleSheet(QStringLiteral("font-size: 21px; background: transparent; border: none; color: %1;")
                                .arg(launcher_colour("text_primary")));
    auto* name_lbl = new QLabel(label, tile);
    name_lbl->setObjectName(QStringLiteral("tile_name"));
    // A long label wraps inside its column instead of widening it.
    name_lbl->setWordWrap(true);
    name_lbl->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 600; background: transparent; border: none;"
                                           " color: %1;")
                                .arg(launcher_colour("text_primary")));
    row->addWidget(icon_lbl);
    row->addWidget(name_lbl, 1);
    // make_action_tile removes this connection again by naming this as the receiver, so the
    // context object has to stay the same in both places.
    connect(tile, &QPushButton::clicked, this, [this, index, label] { go(index, label); });
    return tile;
}

QPushButton* NavLauncher::make_action_tile(const QString& label, const QString& icon, std::function<void()> on_click)
{
    QPushButton* tile = make_tile(-1, label, icon);
    // Drops the page click that make_tile connected; it would record the label as recent and ask
    // the window for page -1. It has to come before the connect below, or it would remove that one
    // too.
    disconnect(tile, &QPushButton::clicked, this, nullptr);
    connect(tile, &QPushButton::clicked, this, [this, on_click = std::move(on_click)] {
        // The overlay is hidden before the action runs, so whatever the action opens is not
        // covered by it.
        close_launcher();
        on_click();
    });
    return tile;
}

void NavLauncher::populate_results(const std::vector<MenuEntry>& items, const QString& q)
{
    std::vector<MenuEntry> matches;
    // q comes trimmed, lower-cased and not empty, so lowering the label is enough to compare. A
    // match may start anywhere: "ill" finds "Billing". Icons and section names are not searched.
    for (const MenuEntry& e : searchables(items)) {
        if (e.label.toLower().contains(q))
            matches.push_back(e);
    }
    // Cleared first, so that a query without matches does not leave Enter pointing at the previous
    // result.
    first_match_.reset();
    // The front match is also the first tile of the grid, so Enter opens what the user sees at the
    // top left.
    if (!matches.empty())
        first_match_ = std::make_pair(matches.front().index, matches.front().label);
    caption(QStringLiteral("RESULTS \u00B7 %1").arg(matches.size()));
    if (matches.empty()) {
        auto* none = new QLabel(QStringLiteral("No menu items match your search."), body_);
        none->setObjectName(QStringLiteral("launcher_no_match"));
        none->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; padding: 8px 2px; background: transparent;")
                                .arg(launcher_colour("text_secondary")));
        body_layout_->addWidget(none);
        // The caption then reads 0 and the message takes the place of the grid; populate still
        // adds the closing stretch after this return.
        return;
    }
    QList<QPushButton*> tiles;
    for (const MenuEntry& e : matches)
        tiles << entry_tile(e);
    add_grid(tiles);
}
