/*
 * Builds the layouts, cards, buttons and fields that screens are put together from, and runs the
 * questions asked before a voucher is cancelled or a bill is booked twice. Builders that take a
 * layout add their piece to it and hand back the part the caller goes on to fill or connect. The
 * card functions meet in one template, and both dialog_buttons overloads in add_dialog_buttons.
 * post_asking_same_bill calls confirm_same_bill in a loop, carrying the accepted voucher id in its
 * own copy of the draft.
 */
#include "ui/kit/page_parts.h"

#include "core/books/voucher_engine.h"
#include "core/platform/date_format.h"
#include "ui/kit/smart_date_edit.h"
#include "ui/kit/theme.h"
#include "ui/kit/wheel_guard.h"

#include <QDialog>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace page_parts {

QVBoxLayout* titled_column(QWidget* page, const QString& title, const QString& subtitle, int spacing,
                           QLabel** subtitle_label)
{
    return titled_column(page, title, subtitle, QMargins(24, 0, 24, 24), spacing, subtitle_label);
}

QVBoxLayout* titled_column(QWidget* page, const QString& title, const QString& subtitle, const QMargins& margins,
                           int spacing, QLabel** subtitle_label)
{
    // Constructing the layout with the page installs it there, so the page must not have a layout
    // yet.
    auto* root = new QVBoxLayout(page);
    root->setContentsMargins(margins);
    root->setSpacing(spacing);
    auto* heading = new QLabel(title);
    heading->setObjectName(QStringLiteral("page_title"));
    root->addWidget(heading);
    if (!subtitle.isEmpty()) {
        auto* sub = new QLabel(subtitle);
        sub->setObjectName(QStringLiteral("page_subtitle"));
        root->addWidget(sub);
        // Written only when a subtitle was made: with an empty subtitle the caller's pointer keeps
        // its old value, so set it to null beforehand.
        if (subtitle_label)
            *subtitle_label = sub;
    }
    return root;
}

namespace {

template <typename Layout>
Layout* page_parts_card(QVBoxLayout* into, const QMargins& margins, int spacing, int stretch)
{
    // The frame gets its parent through `into`. `stretch` is its share in that outer layout, while
    // margins and spacing apply inside the card.
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("card"));
    auto* layout = new Layout(card);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    into->addWidget(card, stretch);
    return layout;
}

} // namespace

QHBoxLayout* filter_bar(QVBoxLayout* into) { return card_row(into, QMargins(12, 10, 12, 10), 10); }

QVBoxLayout* card_column(QVBoxLayout* into, const QMargins& margins, int spacing, int stretch)
{
    return page_parts_card<QVBoxLayout>(into, margins, spacing, stretch);
}

QHBoxLayout* card_row(QVBoxLayout* into, const QMargins& margins, int spacing, int stretch)
{
    return page_parts_card<QHBoxLayout>(into, margins, spacing, stretch);
}

QLabel* status_line(QVBoxLayout* into)
{
    auto* status = new QLabel;
    // Text is shown as it stands: a name such as "A <b> Co" keeps its brackets instead of being
    // read as markup.
    status->setTextFormat(Qt::PlainText);
    status->setStyleSheet(QStringLiteral("color:") + theme::at(QStringLiteral("text_secondary")) +
                          QStringLiteral("; font-size:11px; padding:4px;"));
    into->addWidget(status);
    return status;
}

QPushButton* add_dialog_buttons(QDialog* dialog, QHBoxLayout* row, const QString& confirm)
{
    row->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // Left unconnected here: the caller connects the returned button, so it can check the fields
    // before accepting the dialog.
    auto* primary = new QPushButton(confirm);
    primary->setObjectName(QStringLiteral("btn_primary"));
    // Otherwise Enter in a field lands on Cancel, the first button after it.
    primary->setDefault(true);
    row->addWidget(cancel);
    row->addWidget(primary);
    return primary;
}

QPushButton* dialog_buttons(QDialog* dialog, QBoxLayout* into, const QString& confirm)
{
    auto* row = new QHBoxLayout;
    QPushButton* primary = add_dialog_buttons(dialog, row, confirm);
    into->addLayout(row);
    return primary;
}

QPushButton* dialog_buttons(QDialog* dialog, QFormLayout* into, const QString& confirm)
{
    auto* row = new QHBoxLayout;
    QPushButton* primary = add_dialog_buttons(dialog, row, confirm);
    // Added without a label, the row spans both the label and the field column.
    into->addRow(row);
    return primary;
}

QVBoxLayout* scrolled_rows(QScrollArea* scroll, int spacing)
{
    wheel_guard::guard_wheel(scroll);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* rows = new QWidget(scroll);
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    // An empty column thus has a count of 1: inserting at count() - 1 puts the first row at 0, the
    // next at 1, each above the stretch.
    column->addStretch();
    scroll->setWidget(rows);
    return column;
}

void clear_layout(QLayout* layout)
{
    // Taking item 0 moves the rest down, and null at the end stops the loop. Spacers go too, so a
    // column from scrolled_rows must get its stretch back before rows are inserted ahead of it.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
}

QPushButton* bar_button(QHBoxLayout* row, const QString& text, const QString& tip)
{
    auto* b = new QPushButton(text);
    b->setFixedHeight(30);
    b->setToolTip(tip);
    row->addWidget(b);
    return b;
}

SmartDateEdit* date_field(const QDate& start, int height, QWidget* parent)
{
    auto* e = new SmartDateEdit(start, parent);
    e->setDisplayFormat(date_format::qt_format());
    e->setFixedHeight(height);
    return e;
}

std::optional<QString> ask_cancel_reason(QWidget* parent, const QString& voucher_label)
{
    if (QMessageBox::question(parent, QStringLiteral("Cancel voucher?"),
                              QStringLiteral("Cancel voucher ") + voucher_label +
                                  QStringLiteral("?\n\nThis soft-deletes the voucher (preserves audit trail) and "
                                                 "reverses its effect on every ledger it touched."),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return std::nullopt;
    bool ok = false;
    const QString reason =
        QInputDialog::getText(parent, QStringLiteral("Reason"),
                              QStringLiteral("Reason for cancellation (optional, kept in audit log):"),
                              QLineEdit::Normal, QString(), &ok);
    // `ok` tells a cancelled prompt from an empty reason. Callers must test the optional, not the
    // text: an empty string still means go ahead.
    if (!ok)
        return std::nullopt;
    return reason.trimmed();
}

bool confirm_same_bill(QWidget* parent, const SameBill& same, const std::function<QAbstractButton*(QMessageBox&)>& ask)
{
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(SAME_BILL_TITLE),
                    same.sentence() + (same.paid ? QStringLiteral("\n\nPosting this one as well pays the same bill twice. ")
                                                 : QStringLiteral("\n\nPosting this one as well books the same bill twice. "))
                        + QStringLiteral("Post it anyway?"),
                    QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QPushButton* post = box.addButton(QString::fromUtf8(SAME_BILL_POST), QMessageBox::AcceptRole);
    QPushButton* keep = box.addButton(QString::fromUtf8(SAME_BILL_KEEP), QMessageBox::RejectRole);
    box.setDefaultButton(keep);
    // Escape or closing the box counts as keeping the bill out.
    box.setEscapeButton(keep);
    QAbstractButton* clicked = nullptr;
    if (ask) {
        clicked = ask(box);
    } else {
        box.exec();
        clicked = box.clickedButton();
    }
    // Compared by pointer, so `ask` must return a button of this very box; null or another button
    // counts as a refusal.
    return clicked == post;
}

std::optional<PostedVoucher> post_asking_same_bill(QWidget* parent, VoucherDraft draft,
                                                   const std::function<PostedVoucher(const VoucherDraft&)>& post,
                                                   const std::function<QAbstractButton*(QMessageBox&)>& ask)
{
    for (;;) {
        try {
            return post(draft);
        } catch (const SameBillBooked& e) {
            // The draft already carries the acceptance of this voucher, so asking again could loop
            // without end; the refusal goes to the caller.
            if (e.same.voucher_id == draft.same_bill_accepted)
                throw;
            // Asked again when another voucher booked the bill meanwhile.
            if (!confirm_same_bill(parent, e.same, ask))
                return std::nullopt;
            // Refused over voucher 7, the draft goes round again with 7 accepted. A refusal naming
            // 9 then asks anew, and one naming 7 again is rethrown above.
            draft.same_bill_accepted = e.same.voucher_id;
        }
    }
}

} // namespace page_parts
