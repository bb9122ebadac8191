#include "app/pages/portal/portal_page_parts.h"

#include "app/pages/common/audit_hooks.h"
#include "app/pages/messaging/messaging_dialog_parts.h"
#include "app/services/portal/diagnostics.h"
#include "core/platform/errors.h"
#include "app/pages/common/theme.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace portal_ui {

QString theme_colour(const char* key, const QString& fallback)
{
    const QString v = rwa_theme::THEME().value(QString::fromLatin1(key));
    return v.isEmpty() ? fallback : v;
}

QString card_style()
{
    return QStringLiteral("QFrame#card { background:%1; border-radius:10px; padding:18px; }")
        .arg(theme_colour("bg_hover", QStringLiteral("#334155")));
}

QPushButton* add_refresh_row(QWidget* page, QVBoxLayout* layout)
{
    auto* bottom = new QHBoxLayout();
    bottom->addStretch();
    auto* button = new QPushButton(QStringLiteral("Refresh"), page);
    button->setFlat(true);
    bottom->addWidget(button);
    layout->addLayout(bottom);
    return button;
}

} // namespace portal_ui

PortalPage::PortalPage(const CompanySession& session_, QWidget* parent)
    : ScreenPage(parent), session(session_), db(session_.db), company_id(session_.company_id), settings(session_),
      svc(session_), actor_(session_.actor)
{
    set_audit_context(this, session);
}

QFrame* PortalPage::add_card()
{
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("card"));
    card->setStyleSheet(portal_ui::card_style());
    cards_ << card;
    return card;
}

bool PortalPage::event(QEvent* event)
{
    if (event->type() == QEvent::StyleChange)
        for (QFrame* card : cards_)
            card->setStyleSheet(portal_ui::card_style());
    return ScreenPage::event(event);
}

std::optional<QString> PortalPage::send_diagnostics(QPushButton* button)
{
    button->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString ref;
    QString error;
    try {
        svc.act_for(actor_);
        ref = diagnostics::send_to_support(svc, diagnostics::build_bundle(svc));
    } catch (const std::exception& e) {
        error = error_text(e);
    }
    QApplication::restoreOverrideCursor();
    button->setEnabled(true);
    if (!error.isEmpty()) {
        messaging_ui::plain_box(this, QMessageBox::Critical, QStringLiteral("Couldn't send"),
                                QStringLiteral("We couldn't reach support right now.\n\n") + error
                                    + QStringLiteral("\n\nCheck your internet connection and try again."));
        return std::nullopt;
    }
    return ref;
}

void PortalPage::say_diagnostics_sent(const QString& ref, const QString& support_sees)
{
    messaging_ui::plain_box(this, QMessageBox::Information, QStringLiteral("Sent to support"),
                            QStringLiteral("Diagnostics sent \u2713\n\nReference: ")
                                + (ref.isEmpty() ? QStringLiteral("(none)") : ref)
                                + QStringLiteral("\n\nSupport can now see ") + support_sees
                                + QStringLiteral(" \u2014 no screenshots needed. Quote this reference when you message "
                                                 "us."));
}
