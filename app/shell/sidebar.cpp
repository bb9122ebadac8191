/*
 * Keeps each section's open state in one flag and redraws the header, body and heading labels from
 * it. A click on the header runs toggle, then set_expanded, which changes the flag, calls
 * apply_state and last emits expanded_changed; link_accordion listens to that signal to close the
 * other sections. The body's layout is the only record of the buttons and headings, which are told
 * apart by object name. apply_state also runs on style events, so the colours follow the palette.
 */
#include "app/shell/sidebar.h"

#include "app/pages/common/theme.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Object name that marks a heading label: buttons() skips widgets carrying it, while headings()
// and apply_state() find their labels by it.
const char* const GROUP_HEADING = "sidebar_group_header";

} // namespace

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

    // Must come last, since it uses the header and body built above.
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

void CollapsibleSection::add_heading(const QString& text)
{
    auto* heading = new QLabel(text.toUpper(), body_);
    heading->setObjectName(QString::fromLatin1(GROUP_HEADING));
    body_layout_->addWidget(heading);
    // The new label has no colours of its own yet; this gives it the heading stylesheet.
    apply_state();
}

// A section that holds only headings counts as empty.
bool CollapsibleSection::is_empty() const { return buttons().isEmpty(); }

QList<QWidget*> CollapsibleSection::buttons() const
{
    QList<QWidget*> out;
    for (int i = 0; i < body_layout_->count(); ++i) {
        // widget() is null for layout items that are not widgets, such as spacers.
        QWidget* w = body_layout_->itemAt(i)->widget();
        if (w && w->objectName() != QLatin1String(GROUP_HEADING))
            out << w;
    }
    return out;
}

QStringList CollapsibleSection::headings() const
{
    QStringList out;
    // Direct children only, so a label nested inside a page button is not taken for a heading.
    for (QLabel* l : body_->findChildren<QLabel*>(QString::fromLatin1(GROUP_HEADING), Qt::FindDirectChildrenOnly))
        out << l->text();
    return out;
}

void CollapsibleSection::set_expanded(bool value, bool emit_signal)
{
    if (value == expanded_)
        return;
    // The flag and the widgets change before the signal goes out, so listeners already see the new
    // state.
    expanded_ = value;
    apply_state();
    if (emit_signal)
        Q_EMIT expanded_changed(expanded_);
}

void CollapsibleSection::toggle() { set_expanded(!expanded_, true); }

void CollapsibleSection::apply_state()
{
    body_->setVisible(expanded_);
    const QString arrow = expanded_ ? QStringLiteral("\u25BE") : QStringLiteral("\u25B8");
    header_->setText(QStringLiteral("  ") + arrow + QStringLiteral("   ") + title_.toUpper());
    const rwa_theme::Palette& t = rwa_theme::THEME();
    const QString qss = QStringLiteral("QPushButton { background: transparent; border: none; color: %1;"
                                       " font-size: 10px; font-weight: bold; letter-spacing: 1px;"
                                       " text-align: left; padding: 6px 14px; }"
                                       " QPushButton:hover { color: %2; }")
                            .arg(t.value(QStringLiteral("text_secondary")), t.value(QStringLiteral("accent")));
    // Setting a stylesheet makes Qt restyle the widget, so a plain open or close with unchanged
    // colours skips it.
    if (header_->styleSheet() != qss)
        header_->setStyleSheet(qss);
    const QString heading_qss = QStringLiteral("color: %1; font-size: 9px; font-weight: bold; letter-spacing: 1px;"
                                               " padding: 6px 14px 2px; background: transparent;")
                                    .arg(t.value(QStringLiteral("text_dim")));
    for (QLabel* l : body_->findChildren<QLabel*>(QString::fromLatin1(GROUP_HEADING), Qt::FindDirectChildrenOnly)) {
        if (l->styleSheet() != heading_qss)
            l->setStyleSheet(heading_qss);
    }
}

bool CollapsibleSection::event(QEvent* event)
{
    // A switch of the application's stylesheet repolishes shown widgets
    // (StyleChange) and polishes the others when they are first shown.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::Polish)
        apply_state();
    return QWidget::event(event);
}

// ---------------------------------------------------------------------------
// Grouping

namespace rwa_sidebar {

bool hidden_from_sidebar(const QString& label)
{
    // The whole label has to match: " Settings " is hidden, "Society Settings" is not.
    return label.trimmed().toLower() == QLatin1String("settings");
}

void link_accordion(const QList<CollapsibleSection*>& sections)
{
    // Weak pointers, because each connection keeps its own copy of the list and a section may be
    // destroyed before the others.
    QList<QPointer<CollapsibleSection>> all;
    for (CollapsibleSection* s : sections)
        all << s;
    for (CollapsibleSection* opener : sections) {
        QObject::connect(opener, &CollapsibleSection::expanded_changed, opener, [opener, all](bool open) {
            if (!open)
                return;
            for (const QPointer<CollapsibleSection>& other : all) {
                // Closed without a signal, so listeners of expanded_changed hear only about the
                // section that opened.
                if (other && other != opener && other->is_expanded())
                    other->set_expanded(false, false);
            }
        });
    }
}

} // namespace rwa_sidebar
