/*
 * Builds a scrolling column of settings cards and keeps their controls in step with the stored
 * values. The constructor runs the card builders in display order. Controls made by pref_checkbox,
 * pref_choice and choice_row load themselves at once and leave a reload function in reloaders_,
 * which refresh() runs again later. Loading must not write back: tick boxes and combos block their
 * signals meanwhile, and choice buttons act on clicked, which setChecked does not emit. A user's
 * change goes straight to prefs(), or through a `pick` function such as apply_style().
 */
#include "ui/settings/settings_page.h"

#include "core/platform/branding.h"
#include "core/platform/config.h"
#include "core/platform/errors.h"
#include "core/platform/user_prefs.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/slot_guard.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_follow.h"
#include "ui/kit/wheel_guard.h"
#include "ui/kit/page_labels.h"
#include "ui/kit/navigator.h"
#include "ui/kit/startup_prefs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QAbstractButton>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// `key` names a palette entry, not a colour. The value is looked up at the call, so a stylesheet
// built from it keeps that colour until the sheet is built again.
QString settings_colour(const char* key) { return theme::at(QString::fromLatin1(key)); }

QString settings_key(const char* name) { return QString::fromLatin1(name); }

QLabel* settings_hint(const QString& text, const char* colour = "text_dim", bool wrap = true)
{
    auto* hint = new QLabel(text);
    hint->setWordWrap(wrap);
    hint->setStyleSheet(QStringLiteral("color:%1; font-size:10px;").arg(settings_colour(colour)));
    return hint;
}

// A whole number, also when stored as its text.
std::optional<qint64> settings_whole_number(const QJsonValue& v)
{
    // JSON numbers arrive as doubles. Below 1e15 a double holds whole numbers exactly, so the cast
    // loses nothing: 7.0 gives 7, while 7.5, infinity and 1e15 itself give no value.
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 1e15)
            return qint64(d);
        return std::nullopt;
    }
    if (v.isString()) {
        bool ok = false;
        // Blanks around the text are dropped and the rest must be an integer in full: " 7 " gives
        // 7, "7.0" gives no value. Booleans and null match neither branch and end up without a
        // value too.
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

// The leniency goes one way. A numeric option 7 matches a stored 7 or "7", but a text option needs
// an equal stored text. A stored 7.5 is no whole number and so matches no numeric option.
bool settings_same_value(const QJsonValue& option, const QJsonValue& stored)
{
    if (option.isDouble()) {
        const std::optional<qint64> n = settings_whole_number(stored);
        return n && double(*n) == option.toDouble();
    }
    return option == stored;
}

// A plain row that lets its card's fill show through.
QWidget* settings_row()
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("settings_row"));
    // The id selector keeps the rule to the row itself. Without it the transparent background
    // would also reach the tick box, combo or label placed inside.
    row->setStyleSheet(QStringLiteral("#settings_row { background: transparent; }"));
    return row;
}

} // namespace

// `session` is copied, but `window` is kept by reference, so the navigator must outlive the page.
SettingsPage::SettingsPage(const CompanySession& session, Navigator& window, QWidget* parent)
    : ScreenPage(parent), session_(session), window_(window)
{
    auto* page_layout = new QVBoxLayout(this);
    page_layout->setContentsMargins(32, 24, 32, 24);
    page_layout->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("Settings"));
    title->setObjectName(QStringLiteral("page_title"));
    page_layout->addWidget(title);
    auto* subtitle = new QLabel(QStringLiteral("Preferences are saved per machine and persist across restarts."));
    subtitle->setObjectName(QStringLiteral("page_subtitle"));
    page_layout->addWidget(subtitle);

    auto* scroll = new QScrollArea;
    wheel_guard::guard_wheel(scroll);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    // Set before the builders run, because they append their cards to it and cards() later walks
    // it.
    column_ = new QVBoxLayout(body);
    column_->setContentsMargins(0, 16, 8, 0);
    column_->setSpacing(20);

    // The call order is the order on screen, in cards() and in reloaders_. The product's cards
    // come last, so they follow the engine's own.
    build_nav_mode_card(column_);
    build_date_format_card(column_);
    build_theme_card(column_);
    build_updates_card(column_);
    build_label_style_card(column_);
    build_voucher_form_card(column_);
    build_fy_card(column_);
    build_tax_reg_card(column_);
    build_reco_card(column_);
    build_backup_card(column_);
    build_ai_key_card(column_);
    build_period_locks_card(column_);
    build_extra_cards(column_);

    // Takes up the spare height so the cards stay together at the top. It has to follow the last
    // card: anything appended later would land below the gap.
    column_->addStretch(1);
    scroll->setWidget(body);
    page_layout->addWidget(scroll, 1);
}

// The body of a destructor runs before members and child widgets are destroyed, so the key test is
// told to stop while the page is still whole.
SettingsPage::~SettingsPage() { ai_test_job_.stop(); }

// The reload functions hold plain pointers to their controls, so a control that registered one
// must live as long as the page. A new reload function must not trigger its control's own write.
void SettingsPage::refresh()
{
    for (const auto& reload : reloaders_)
        reload();
}

QList<QWidget*> SettingsPage::cards() const
{
    QList<QWidget*> out;
    for (int i = 0; i < column_->count(); ++i)
        if (QWidget* w = column_->itemAt(i)->widget())
            out << w;
    return out;
}

// An empty function brings the message box back.
void SettingsPage::set_notice_sink(std::function<void(const QString&, const QString&)> sink)
{
    notice_sink_ = std::move(sink);
}

void SettingsPage::set_url_opener(std::function<void(const QUrl&)> opener) { url_opener_ = std::move(opener); }

// The message box holds up the caller until it is closed, so callers should finish their work
// before giving notice. A sink takes its place entirely.
void SettingsPage::notice(const QString& title, const QString& text)
{
    if (notice_sink_)
        notice_sink_(title, text);
    else
        QMessageBox::information(window(), title, text);
}

bool SettingsPage::may_edit_company() const { return window_.can(settings_key(permissions::EDIT_SETTINGS)); }

// ---------------------------------------------------------------------------
// Builders

QVBoxLayout* SettingsPage::pref_card(const QString& title, QVBoxLayout* parent_layout)
{
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("card"));
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(20, 16, 20, 16);
    inner->setSpacing(12);
    inner->addWidget(widgets::make_label(title));
    parent_layout->addWidget(card);
    return inner;
}

// Returns the row without a parent; the caller has to add it to a card. The row can be used in a
// product's card as well, since everything it needs is tied to this page and to `key`.
QWidget* SettingsPage::pref_checkbox(const QString& label, const QString& hint, const QString& key,
                                     const QJsonValue& fallback)
{
    auto* row = settings_row();
    auto* lay = new QVBoxLayout(row);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(4);
    auto* box = new QCheckBox(label);
    // The theme card sits on this page: its switch must not leave the text unreadable.
    theme_follow::follow_theme(
        box, [] { return QStringLiteral("color:%1; font-size:12px;").arg(settings_colour("text_primary")); });
    lay->addWidget(box);
    auto* hint_label = settings_hint(hint);
    // The hint's own sheet is kept and extended, because setStyleSheet replaces the whole text and
    // would drop the colour and size. This works as that sheet ends in a semicolon.
    hint_label->setStyleSheet(hint_label->styleSheet() + QStringLiteral(" padding-left:22px;"));
    lay->addWidget(hint_label);

    const auto reload = [box, key, fallback] {
        // On a later reload the toggled connection exists, and a changed tick would write the
        // value just read, turning a merely truthy one into a plain true.
        const QSignalBlocker block(box);
        box->setChecked(startup_prompts::truthy(prefs().get(key, fallback)));
    };
    reload();
    reloaders_.push_back(reload);
    guarded_connect(box, &QCheckBox::toggled, this, [key](bool on) { prefs().set(key, on); });
    return row;
}

// The combo holds the fixed options first, at the same indexes as in `options`, and at most one
// extra item after them. The reload function relies on this layout, so nothing else may insert
// items.
QWidget* SettingsPage::pref_choice(const QString& label, const QString& hint, const QString& key,
                                   const QJsonValue& fallback, const std::vector<Option>& options,
                                   std::function<QString(const QJsonValue&)> extra_text)
{
    auto* row = settings_row();
    auto* lay = new QVBoxLayout(row);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(4);
    auto* head = new QHBoxLayout;
    auto* caption = new QLabel(label);
    caption->setStyleSheet(QStringLiteral("color:%1; font-size:12px;").arg(settings_colour("text_primary")));
    head->addWidget(caption);
    head->addStretch(1);
    auto* combo = new QComboBox;
    combo->setFixedHeight(30);
    combo->setMinimumWidth(180);
    for (const Option& o : options)
        combo->addItem(o.second, o.first.toVariant());
    head->addWidget(combo);
    lay->addLayout(head);
    lay->addWidget(settings_hint(hint));

    // Without a naming function the stored value is shown as it is: text unquoted, a number such
    // as 10 as "10".
    if (!extra_text)
        extra_text = [](const QJsonValue& v) { return v.isString() ? v.toString() : QJsonValue(v).toVariant().toString(); };
    const int fixed = int(options.size());
    // Example with five options ending at index 4: a stored 10 adds a sixth item at index 5. If 7
    // is stored by the next reload, that item is removed and the option for 7 is selected.
    const auto reload = [combo, key, fallback, options, fixed, extra_text] {
        const QSignalBlocker block(combo);
        // Drops the extra item of the previous load first. Otherwise each visit with an unlisted
        // value would add another copy.
        while (combo->count() > fixed)
            combo->removeItem(combo->count() - 1);
        const QJsonValue stored = prefs().get(key, fallback);
        // The first match wins. The return matters, because falling through would add an extra
        // item for a listed value.
        for (int i = 0; i < fixed; ++i) {
            if (settings_same_value(options[size_t(i)].first, stored)) {
                combo->setCurrentIndex(i);
                return;
            }
        }
        // Kept as stored: shown as an item of its own, never replaced.
        combo->addItem(extra_text(stored), stored.toVariant());
        combo->setCurrentIndex(combo->count() - 1);
    };
    reload();
    reloaders_.push_back(reload);
    // Connected after the first load; later loads rely on the blocker. The item's own data is
    // written, so choosing the extra item stores its original value again. That item stays on
    // offer until the next reload.
    guarded_connect(combo, &QComboBox::currentIndexChanged, this,
                    [combo, key] { prefs().set(key, QJsonValue::fromVariant(combo->currentData())); });
    return row;
}

QString SettingsPage::choice_btn_style(const QString& padding, int font_px, bool align_left)
{
    const QString accent = settings_colour("accent");
    // All seven texts go into one arg() call, which fills the markers in a single pass. The
    // doubled use of %4 gives the checked border, checked text and hover border the same accent.
    return QStringLiteral("QPushButton { border:1px solid %1; border-radius:6px; padding:%5; font-size:%6px;"
                          " color:%2; background:transparent;%7 }"
                          "QPushButton:checked { background:%3; border-color:%4; color:%4; font-weight:bold; }"
                          "QPushButton:hover:!checked { border-color:%4; }")
        .arg(settings_colour("border"), settings_colour("text_secondary"), theme::tint(accent, QStringLiteral("22")), accent,
             padding, QString::number(font_px), align_left ? QStringLiteral(" text-align:left;") : QString());
}

// `buttons` is filled here and also kept by reference for later reloads, so it must live as long
// as the page, as the page's own hashes do. No button group joins the buttons: a click toggles the
// button before `pick` runs. `pick` therefore has to end up calling mark_buttons, or the old
// choice stays checked and a click on the chosen button leaves it unchecked.
QHBoxLayout* SettingsPage::choice_row(QHash<QString, QPointer<QAbstractButton>>& buttons,
                                      const std::vector<std::pair<QString, QString>>& choices, int height,
                                      int padding_h, int font_px, bool align_left,
                                      std::function<void(const QString&)> pick,
                                      std::function<QString()> current)
{
    const QString qss = choice_btn_style(QStringLiteral("4px %1px").arg(padding_h), font_px, align_left);
    buttons.clear();
    auto* row = new QHBoxLayout;
    for (const auto& [key, text] : choices) {
        auto* b = new QPushButton(text);
        b->setCheckable(true);
        b->setFixedHeight(height);
        b->setStyleSheet(qss);
        // Wide enough for the checked state's bold text.
        QFont bold = b->font();
        // Weight and pixel size are set by hand to match what the stylesheet gives a checked
        // button. Measured in the normal weight, the text could be cut off once chosen.
        bold.setBold(true);
        bold.setPixelSize(font_px);
        int widest = 0;
        // Each line is measured alone, since a caption may have its description on a second line.
        // With a widest line of 180 px and 16 px padding the minimum is 180 + 32 + 12 = 224 px.
        for (const QString& line : text.split(QLatin1Char('\n')))
            widest = std::max(widest, QFontMetrics(bold).horizontalAdvance(line));
        b->setMinimumWidth(widest + 2 * padding_h + 12);
        guarded_connect(b, &QPushButton::clicked, this, [pick, key = key] { pick(key); });
        buttons.insert(key, b);
        row->addWidget(b);
    }
    row->addStretch(1);
    const auto reload = [&buttons, current = std::move(current)] { mark_buttons(buttons, current()); };
    reload();
    reloaders_.push_back(reload);
    return row;
}

// Matches by key, so a `chosen` without a button unchecks the whole row. A button that has been
// destroyed leaves a null QPointer and is skipped.
void SettingsPage::mark_buttons(const QHash<QString, QPointer<QAbstractButton>>& buttons, const QString& chosen)
{
    for (auto it = buttons.cbegin(); it != buttons.cend(); ++it)
        if (it.value())
            it.value()->setChecked(it.key() == chosen);
}

QString SettingsPage::link_btn_style()
{
    const QString accent = settings_colour("accent");
    return QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %1; border-radius: 6px;"
                          " padding: 2px 12px; font-size: 11px; }"
                          "QPushButton:hover { background: %1; color: white; }")
        .arg(accent);
}

// ---------------------------------------------------------------------------
// Cards of the page itself

void SettingsPage::build_label_style_card(QVBoxLayout* layout)
{
    QVBoxLayout* card = pref_card(QStringLiteral("Dr / Cr Label Style"), layout);
    card->addWidget(settings_hint(QStringLiteral("Choose how debit and credit labels appear throughout the app."),
                                  "text_dim", false));
    std::vector<std::pair<QString, QString>> choices;
    for (const auto& [key, caption, description] : {
             std::array<const char*, 3>{"natural", "Paid To / Recd From", "Plain language \u2014 recommended for most users"},
             std::array<const char*, 3>{"traditional", "By / To", "Traditional Indian accounting style"},
             std::array<const char*, 3>{"accounting", "Debit / Credit", "Standard accounting terminology"}})
        choices.emplace_back(settings_key(key), QString::fromUtf8(caption) + QLatin1Char('\n') + QString::fromUtf8(description));
    card->addLayout(choice_row(
        style_btns_, choices, 52, 16, 11, true, [this](const QString& style) { apply_style(style); },
        [] { return config::current_style(); }));
}

// Stores the style before anything is redrawn. The button row is marked here because the click has
// only toggled the pressed button. The voucher page may not be built yet; the cast then gives null
// and the step is skipped. The notice comes last, as its default box waits for the user.
void SettingsPage::apply_style(const QString& style)
{
    config::set_label_style(style);
    mark_buttons(style_btns_, style);
    // Only the voucher form re-labels in place; other pages take the wording
    // when they next build their labels.
    if (auto* page = qobject_cast<ScreenPage*>(window_.built_page(settings_key(engine_pages::POST_VOUCHER))))
        page->apply_label_style();
    notice(QStringLiteral("Applied"), QStringLiteral("Labels updated to '%1' style.").arg(style));
}

void SettingsPage::build_voucher_form_card(QVBoxLayout* layout)
{
    QVBoxLayout* card = pref_card(QStringLiteral("Voucher form"), layout);
    card->addWidget(pref_checkbox(
        QStringLiteral("Show success toast after posting a voucher"),
        QStringLiteral("Tick to keep the post-success popup. Untick for silent posting \u2014 the voucher still gets "
                       "saved."),
        QStringLiteral("after_post_toast"), true));
    card->addWidget(pref_choice(QStringLiteral("Default voucher date"),
                                QStringLiteral("What date the form should start with each time."),
                                QStringLiteral("default_voucher_date"), QStringLiteral("today"),
                                {{QStringLiteral("today"), QStringLiteral("Today")},
                                 {QStringLiteral("last_used"), QStringLiteral("Last used date")}}));
}

void SettingsPage::build_reco_card(QVBoxLayout* layout)
{
    QVBoxLayout* card = pref_card(QStringLiteral("Bank reconciliation"), layout);
    card->addWidget(pref_checkbox(
        QStringLiteral("Ask for a comment when ignoring a statement line"),
        QStringLiteral("When you 'Ignore' a bank-statement line, ") + branding::product_name()
            + QStringLiteral(" can ask why (e.g. 'duplicate', 'bank fee already booked'). Untick to ignore silently."),
        QStringLiteral("bank_reco_comment_on_ignore"), true));
}

// The same preference is written by the setup wizard's backup page, whose list differs: its "Don't
// remind me" stores 0, which has no option here and is shown through the naming function.
void SettingsPage::build_backup_card(QVBoxLayout* layout)
{
    QVBoxLayout* card = pref_card(QStringLiteral("Backups"), layout);
    card->addWidget(pref_choice(
        QStringLiteral("Backup reminder interval"),
        QStringLiteral("How often ") + branding::product_name()
            + QStringLiteral(" should nudge you to back up the current company. The reminder fires when the app "
                             "opens."),
        settings_key(startup_prompts::BACKUP_REMINDER_DAYS_KEY), 7,
        {{1, QStringLiteral("Every day")},
         {3, QStringLiteral("Every 3 days")},
         {7, QStringLiteral("Every 7 days")},
         {14, QStringLiteral("Every 14 days")},
         {30, QStringLiteral("Every 30 days")}},
        [](const QJsonValue& stored) {
            // Reached only for values without an option. A stored 0 reads "Don't remind me" and 10
            // or "10" reads "Every 10 days"; a stored 1 or "1" already matched "Every day".
            // Anything that is not a whole number is shown as stored.
            const std::optional<qint64> n = settings_whole_number(stored);
            if (!n)
                return stored.isString() ? stored.toString() : QJsonValue(stored).toVariant().toString();
            return *n == 0 ? QStringLiteral("Don't remind me") : QStringLiteral("Every %1 days").arg(*n);
        }));
}

// Binds no preference, so it registers no reload function; the button only leads to another page.
void SettingsPage::build_period_locks_card(QVBoxLayout* layout)
{
    QVBoxLayout* card = pref_card(QStringLiteral("Accounting period locks"), layout);
    auto* text = new QLabel(QStringLiteral("Close financial years or lock arbitrary date ranges to prevent further "
                                           "posting / editing / cancelling. See the Period Locks page in the sidebar."));
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color:%1; font-size:11px;").arg(settings_colour("text_secondary")));
    card->addWidget(text);
    auto* open = new QPushButton(QStringLiteral("Open Period Locks \u2192"));
    open->setFixedSize(180, 34);
    const QString accent = settings_colour("accent");
    open->setStyleSheet(QStringLiteral("QPushButton { background:transparent; color:%1; border:1px solid %1;"
                                       " border-radius:7px; padding:4px 14px; font-weight:bold; font-size:12px; }"
                                       "QPushButton:hover { background:%1; color:white; }")
                            .arg(accent));
    guarded_connect(open, &QPushButton::clicked, this, [this] {
        // The page is looked up by its label, so this text must stay the same as the label in the
        // navigation.
        window_.select_page_by_label(QStringLiteral("Period Locks"));
    });
    card->addWidget(open);
}

// Catches everything, because an exception leaving here would end the page's constructor. Cards
// added before the failure stay in the column, and the constructor goes on to add the stretch.
void SettingsPage::build_extra_cards(QVBoxLayout* layout)
{
    // The product's cards must not take the engine's page down with them.
    try {
        window_.build_extra_settings_cards(layout);
    } catch (const std::exception& e) {
        qInfo().noquote() << QStringLiteral("extra settings cards skipped:\n") + error_text(e);
    } catch (...) {
        qInfo().noquote() << QStringLiteral("extra settings cards skipped:\nunknown error");
    }
}
