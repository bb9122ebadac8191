/*
 * Draws collapsible sidebar sections and decides which section a page belongs to by its label.
 * Each section keeps one open flag; a header click changes it through toggle and set_expanded,
 * which redraws with apply_state and then emits expanded_changed. link_accordion connects that
 * signal across sections so that opening one closes the rest. Grouping is separate from the
 * widgets: section_for_label scans a fixed table of label fragments in order, and SECTION_ORDER
 * lists the section names.
 */
#include "app/sidebar.h"

#include "app/theme.h"

#include <QEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

// ---------------------------------------------------------------------------
// CollapsibleSection

CollapsibleSection::CollapsibleSection(const QString& title, bool expanded, QWidget* parent)
    : QWidget(parent), title_(title), expanded_(expanded)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(0);

    header_ = new QPushButton(this);
    header_->setObjectName(QStringLiteral("sidebar_section_header"));
    header_->setFixedHeight(28);
    header_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header_->setCursor(Qt::PointingHandCursor);
    connect(header_, &QPushButton::clicked, this, &CollapsibleSection::toggle);
    layout->addWidget(header_);

    body_ = new QWidget(this);
    body_layout_ = new QVBoxLayout(body_);
    body_layout_->setContentsMargins(0, 0, 0, 0);
    body_layout_->setSpacing(0);
    layout->addWidget(body_);

    // Brings the body's visibility and the header text in line with the initial flag; the widgets
    // above have to exist by now.
    apply_state();
}

void CollapsibleSection::add_button(QWidget* button)
{
    // A new parent hides a widget: keep whatever it showed before the move.
    const bool was_hidden = button->isHidden();
    button->setParent(body_);
    body_layout_->addWidget(button);
    button->setHidden(was_hidden);
}

// Counts layout items, so a section whose buttons are all hidden is still not empty.
bool CollapsibleSection::is_empty() const { return body_layout_->count() == 0; }

// Follows the layout order, which is the order of the add_button calls, and includes hidden
// buttons.
QList<QWidget*> CollapsibleSection::buttons() const
{
    QList<QWidget*> out;
    for (int i = 0; i < body_layout_->count(); ++i) {
        if (QWidget* w = body_layout_->itemAt(i)->widget())
            out << w;
    }
    return out;
}

void CollapsibleSection::set_expanded(bool value, bool emit_signal)
{
    // Without a change there is no redraw and no signal, so repeated calls with the same value
    // have no effect.
    if (value == expanded_)
        return;
    expanded_ = value;
    apply_state();
    if (emit_signal)
        Q_EMIT expanded_changed(expanded_);
}

// A user's click takes this path, so it emits the signal that drives the accordion.
void CollapsibleSection::toggle() { set_expanded(!expanded_, true); }

void CollapsibleSection::apply_state()
{
    body_->setVisible(expanded_);
    const QString arrow = expanded_ ? QStringLiteral("\u25BE") : QStringLiteral("\u25B8");
    // Only the shown text is upper-cased, title_ keeps its spelling: a closed "Reports" section
    // reads "REPORTS" after the right-pointing arrow.
    header_->setText(QStringLiteral("  ") + arrow + QStringLiteral("   ") + title_.toUpper());
    const rwa_theme::Palette& t = rwa_theme::THEME();
    const QString qss = QStringLiteral("QPushButton { background: transparent; border: none; color: %1;"
                                       " font-size: 10px; font-weight: bold; letter-spacing: 1px;"
                                       " text-align: left; padding: 6px 14px; }"
                                       " QPushButton:hover { color: %2; }")
                            .arg(t.value(QStringLiteral("text_secondary")), t.value(QStringLiteral("accent")));
    // Opening and closing leave the colours alone, so the stylesheet is set again only when the
    // palette has given a different text.
    if (header_->styleSheet() != qss)
        header_->setStyleSheet(qss);
}

bool CollapsibleSection::event(QEvent* event)
{
    // A switch of the application's stylesheet repolishes shown widgets
    // (StyleChange) and polishes the others when they are first shown.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::Polish)
        apply_state();
    // The event still goes to QWidget. apply_state styles the header, a child, so it does not
    // raise another StyleChange on the section itself.
    return QWidget::event(event);
}

// ---------------------------------------------------------------------------
// Grouping

namespace rwa_sidebar {

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid.
const std::vector<std::pair<QString, bool>>& SECTION_ORDER()
{
    static const std::vector<std::pair<QString, bool>> order = {
        {QStringLiteral("RWA"), true},    {QStringLiteral("Accounting"), false}, {QStringLiteral("Reports"), false},
        {QStringLiteral("Tax"), false},   {QStringLiteral("Tools"), false},      {QStringLiteral("Admin"), false},
        {QStringLiteral("Settings"), false}, {QStringLiteral("Other"), false},
    };
    return order;
}

// Pairs of label fragment and section, searched from the top by section_for_label. A more specific
// fragment has to stand above a shorter or similar one that the same label could contain.
const std::vector<std::pair<QString, QString>>& LABEL_TO_SECTION()
{
    // Order matters: "AI Document" must win over "Documents", "Ledger
    // Balances" over "Ledger Account", "Society Settings" over "Settings".
    static const std::vector<std::pair<QString, QString>> table = [] {
        // Each section named here also appears in SECTION_ORDER; nothing checks this, so a new
        // section name has to be added in both places.
        const char* rows[][2] = {
            {"Flats", "RWA"},
            {"Plots", "RWA"},
            {"Members", "RWA"},
            {"Notice Board", "RWA"},
            {"Complaints", "RWA"},
            {"Broadcasts", "RWA"},
            {"Polls", "RWA"},
            {"Visitor Pass", "RWA"},
            {"Facilities", "RWA"},
            {"Assets", "RWA"},
            {"AI Document", "Tools"},
            {"Document Inbox", "Tools"},
            {"Documents", "RWA"},
            {"Vendors", "RWA"},
            {"RWA Reports", "RWA"},
            {"Billing", "RWA"},
            {"Cloud Sync", "Tools"},
            {"Join Link", "Tools"},
            {"Approvals", "Tools"},
            {"Verification", "Tools"},
            {"Post Voucher", "Accounting"},
            {"Day Book", "Accounting"},
            {"Ledger Balances", "Accounting"},
            {"Verbal Entry", "Accounting"},
            {"Bank Reconciliation", "Accounting"},
            {"Ledger Reconciliation", "Accounting"},
            {"Trial Balance", "Reports"},
            {"P & L", "Reports"},
            {"Balance Sheet", "Reports"},
            {"Cash Book", "Reports"},
            {"Bank Book", "Reports"},
            {"Ledger Account", "Reports"},
            {"Rcpts & Pmts", "Reports"},
            {"GST", "Tax"},
            {"TDS", "Tax"},
            {"Backup", "Tools"},
            {"Migration", "Tools"},
            {"Period Lock", "Tools"},
            {"Users", "Admin"},
            {"Audit Log", "Admin"},
            {"Society Settings", "Settings"},
            {"Settings", "Settings"},
            {"Feedback", "Settings"},
        };
        std::vector<std::pair<QString, QString>> out;
        for (const auto& r : rows)
            out.emplace_back(QString::fromLatin1(r[0]), QString::fromLatin1(r[1]));
        return out;
    }();
    return table;
}

// Matches by substring in any case, and the first row that fits wins. "AI Documents" contains both
// "ai document" and "documents"; the first of these stands higher, so the result is "Tools".
// "GSTR-1" contains "gst" and gives "Tax".
QString section_for_label(const QString& label)
{
    const QString l = label.toLower();
    for (const auto& [fragment, section] : LABEL_TO_SECTION()) {
        if (l.contains(fragment.toLower()))
            return section;
    }
    // Reached when no fragment occurs in the label, which includes an empty label.
    return QString::fromLatin1(OTHER);
}

// Compares the whole label, unlike section_for_label: "Society Settings" keeps its place although
// it contains the word.
bool hidden_from_sidebar(const QString& label)
{
    return label.trimmed().toLower() == QLatin1String("settings");
}

// Acts only on later changes: sections already open when this is called stay open until another
// one opens.
void link_accordion(const QList<CollapsibleSection*>& sections)
{
    // Each lambda copies this list, and QPointer turns null when its section is destroyed, so the
    // loop can skip it.
    QList<QPointer<CollapsibleSection>> all;
    for (CollapsibleSection* s : sections)
        all << s;
    for (CollapsibleSection* opener : sections) {
        // With the opener as context object, Qt drops the connection when that section is
        // destroyed, so the captured raw pointer is not used afterwards.
        QObject::connect(opener, &CollapsibleSection::expanded_changed, opener, [opener, all](bool open) {
            if (!open)
                return;
            for (const QPointer<CollapsibleSection>& other : all) {
                // The opener is skipped, or it would close itself at once. The others close with
                // emit_signal false, so listeners get one signal per opening.
                if (other && other != opener && other->is_expanded())
                    other->set_expanded(false, false);
            }
        });
    }
}

} // namespace rwa_sidebar
