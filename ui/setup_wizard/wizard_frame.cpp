#include "ui/setup_wizard/wizard_frame.h"

#include "ai/ai_client.h"
#include "core/books/companies.h"
#include "core/books/gstin.h"
#include "core/country/country.h"
#include "core/help/manual_download.h"
#include "core/inbox/mailbox_settings.h"
#include "core/platform/branding.h"
#include "core/platform/errors.h"
#include "core/platform/paths.h"
#include "ui/inbox/email_setup_dialog.h"
#include "ui/kit/stylesheet.h"
#include "ui/kit/theme.h"
#include "ui/kit/wheel_guard.h"
#include "ui/setup_wizard/common_pages.h"
#include "ui/setup_wizard/inbox_pages.h"
#include "ui/setup_wizard/tax_pages.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcWizardFrame, "ui.setup_wizard")

// ---------------------------------------------------------------------------
// Building blocks

namespace setup_wizard {

QString wizard_colour(const char* key) { return theme::THEME().value(QString::fromLatin1(key)); }

QHBoxLayout* labelled_row(const QString& label, QWidget* field, int label_width)
{
    auto* row = new QHBoxLayout;
    auto* caption = new QLabel(label);
    // Rows of one block line their fields up.
    if (label_width > 0)
        caption->setMinimumWidth(label_width);
    row->addWidget(caption);
    row->addWidget(field, 1);
    return row;
}

QString row_text(const QVariantMap& row, const char* column)
{
    const QVariant v = row.value(QString::fromLatin1(column));
    return v.isNull() ? QString() : v.toString();
}

QString checked_gstin(QLineEdit* edit)
{
    const QString gstin = edit->text().trimmed().toUpper();
    if (gstin.isEmpty())
        return gstin;
    const QString problem = gstin::gstin_problem(gstin);
    if (!problem.isEmpty()) {
        edit->setFocus();
        throw UserError(problem);
    }
    return gstin;
}

QString fy_label(const QString& value)
{
    for (const FyPreset& p : FY_PRESETS) {
        if (value == QLatin1String(p.start))
            return QString::fromUtf8(p.label);
    }
    return QStringLiteral("Custom (%1)").arg(value);
}

QString manual_url()
{
    const QString file = manual_download::manual_file_name();
    QString server = ai::resolve_service_address(qEnvironmentVariable(MANUAL_SERVER_ENV),
                                                 QString::fromLatin1(MANUAL_SERVER), MANUAL_SERVER_ENV);
    while (server.endsWith(QLatin1Char('/')))
        server.chop(1);
    return server + QStringLiteral("/downloads/") + file;
}

QFrame* why_what(const QString& why, const QString& what)
{
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("card"));
    auto* lay = new QVBoxLayout(card);
    lay->setContentsMargins(14, 12, 14, 12);
    lay->setSpacing(3);
    auto* why_head = new QLabel(QStringLiteral("Why this helps"));
    why_head->setStyleSheet(QStringLiteral("color:%1; font-weight:bold; font-size:12px;").arg(wizard_colour("accent")));
    lay->addWidget(why_head);
    auto* why_text = new QLabel(why);
    why_text->setWordWrap(true);
    lay->addWidget(why_text);
    lay->addSpacing(6);
    auto* what_head = new QLabel(QStringLiteral("What it takes"));
    what_head->setStyleSheet(
        QStringLiteral("color:%1; font-weight:bold; font-size:12px;").arg(wizard_colour("text_secondary")));
    lay->addWidget(what_head);
    auto* what_text = new QLabel(what);
    what_text->setWordWrap(true);
    what_text->setStyleSheet(QStringLiteral("color:%1;").arg(wizard_colour("text_secondary")));
    lay->addWidget(what_text);
    return card;
}

QLabel* skip_note()
{
    auto* note = new QLabel(QStringLiteral("Optional \u2014 leave blank to skip. You can set this up later from the "
                                           "sidebar \u201cSetup\u201d button."));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color:%1; font-size:11px; font-style:italic;").arg(wizard_colour("text_dim")));
    return note;
}

} // namespace setup_wizard

using namespace setup_wizard;

ChoiceButton::ChoiceButton(const QString& text, QWidget* parent) : QPushButton(parent), label_(text)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("QPushButton{text-align:left; padding:11px 14px; border:1px solid %1; "
                                 "border-radius:8px; background:transparent; color:%2; font-size:13px;}"
                                 "QPushButton:checked{border-color:%3; color:%3; font-weight:bold;}")
                      .arg(wizard_colour("border"), wizard_colour("text_primary"), wizard_colour("accent")));
    connect(this, &QPushButton::toggled, this, &ChoiceButton::render);
    render(isChecked());
}

QSize ChoiceButton::sizeHint() const
{
    QSize hint = QPushButton::sizeHint();
    QFont bold = font();
    bold.setBold(true);
    // 14 px padding either side and the border, as the style sheet draws them.
    const int needed = QFontMetrics(bold).horizontalAdvance(QStringLiteral("\u2713   ") + label_) + 2 * 14 + 4;
    hint.setWidth(std::max(hint.width(), needed));
    return hint;
}

void ChoiceButton::render(bool on)
{
    setText((on ? QStringLiteral("\u2713   ") : QStringLiteral("      ")) + label_);
}

// ---------------------------------------------------------------------------
// Frame

WizardPage::WizardPage(SetupWizard* wizard) : QWizardPage(nullptr), wiz_(wizard)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    wheel_guard::guard_wheel(scroll);
    scroll->setObjectName(QStringLiteral("wizard_scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("wizard_body"));
    lay_ = new QVBoxLayout(body);
    lay_->setSpacing(10);
    lay_->setContentsMargins(0, 0, 6, 0);
    scroll->setWidget(body);
    outer->addWidget(scroll);
    // Rows added later stay at the top.
    lay_->addStretch(1);
}

void WizardPage::add(QWidget* w) { lay_->insertWidget(lay_->count() - 1, w); }

void WizardPage::add_layout(QLayout* layout) { lay_->insertLayout(lay_->count() - 1, layout); }

void WizardPage::set_heading(const QString& title, const QString& subtitle)
{
    setTitle(title);
    setSubTitle(subtitle);
}

bool WizardPage::settings_editable(const QList<QWidget*>& fields)
{
    if (wiz_->actor().can(QString::fromLatin1(EDIT_SETTINGS_PERMISSION)))
        return true;
    for (QWidget* w : fields) {
        if (w)
            w->setEnabled(false);
    }
    auto* note = new QLabel(QStringLiteral("You do not have permission to change the settings; these are the "
                                           "stored values."));
    note->setObjectName(QStringLiteral("wizard_read_only_note"));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color:%1; font-size:11px;").arg(wizard_colour("warning")));
    add(note);
    return false;
}

bool WizardPage::validatePage()
{
    try {
        save();
        return true;
    } catch (const UserError& e) {
        wiz_->report_save_failure(e.message());
    } catch (const std::exception& e) {
        qCWarning(lcWizardFrame).noquote() << "setup page not saved:" << error_text(e);
        wiz_->report_save_failure(QStringLiteral("The settings on this page could not be saved: %1")
                                      .arg(error_text(e)));
    }
    return false;
}

SetupWizard::SetupWizard(const CompanySession& session, const QString& slug, QWidget* parent)
    : QWizard(parent), session_(session), slug_(slug)
{
    setWindowTitle(branding::product_name() + QStringLiteral(" \u2014 Quick Setup"));
    setWizardStyle(QWizard::ModernStyle);
    resize(620, 520);
    setOption(QWizard::NoBackButtonOnStartPage, true);
}

namespace {
template <class P>
SetupWizard::PageFactory wizard_page_factory()
{
    return [](SetupWizard* w) -> WizardPage* { return new P(w); };
}
} // namespace

std::vector<SetupWizard::PageFactory> SetupWizard::page_set() const
{
    bool us_sales_tax = false;
    try {
        us_sales_tax = country::active_profile().tax_system == QLatin1String(country::TAX_US_SALES_TAX);
    } catch (const std::exception& e) {
        qCWarning(lcWizardFrame).noquote() << "country profile not read:" << error_text(e);
    }
    std::vector<PageFactory> pages{wizard_page_factory<BusinessProfilePage>()};
    if (us_sales_tax) {
        pages.push_back(wizard_page_factory<SalesTaxPage>());
    } else {
        pages.push_back(wizard_page_factory<GSTPage>());
        pages.push_back(wizard_page_factory<TDSPage>());
    }
    for (PageFactory f : {wizard_page_factory<BillWisePage>(), wizard_page_factory<AIChoicePage>(),
                          wizard_page_factory<EmailPage>(), wizard_page_factory<ScannerPage>(),
                          wizard_page_factory<SetupVoucherFormPage>()})
        pages.push_back(std::move(f));
    return pages;
}

void SetupWizard::build()
{
    if (built_)
        return;
    built_ = true;
    addPage(new SetupWelcomePage(this));
    addPage(new SetupLookFeelPage(this));
    for (const PageFactory& make : page_set())
        addPage(make(this));
    addPage(new SetupBackupPage(this));
    addPage(new SetupFinishPage(this));
}

QVariantMap SetupWizard::company_row() const
{
    try {
        return companies::setup_fields(session_.db, session_.company_id);
    } catch (const std::exception& e) {
        qCWarning(lcWizardFrame).noquote() << "company row not read:" << error_text(e);
        return {};
    }
}

void SetupWizard::update_company(const QList<QPair<QString, QVariant>>& fields) const
{
    companies::update_setup_fields(session_.db, session_.company_id, fields);
}

bool SetupWizard::fy_locked() const
{
    try {
        return companies::has_vouchers(session_.db, session_.company_id);
    } catch (const std::exception& e) {
        qCWarning(lcWizardFrame).noquote() << "voucher count not read:" << error_text(e);
        return false;
    }
}

QString SetupWizard::inbox_folder() const
{
    try {
        return QDir::toNativeSeparators(paths::inbox_dir(slug_) + QStringLiteral("/incoming"));
    } catch (const std::exception& e) {
        qCWarning(lcWizardFrame).noquote() << "inbox folder not resolved:" << error_text(e);
        return QStringLiteral("(inbox folder)");
    }
}

void SetupWizard::report_save_failure(const QString& text)
{
    QMessageBox::warning(this, QStringLiteral("Quick Setup"), text);
}

void SetupWizard::open_url(const QUrl& url) { QDesktopServices::openUrl(url); }

void SetupWizard::apply_theme(const QString& mode)
{
    theme::set_theme_mode(mode);
    if (qApp)
        qApp->setStyleSheet(theme::get_stylesheet());
}

QString SetupWizard::connected_mailbox() const
{
    const inbox::EmailConfig cfg = inbox::load_config(slug_);
    return cfg.connected() ? cfg.email : QString();
}

void SetupWizard::run_mailbox_setup(QWidget* over)
{
    EmailSetupDialog dialog(slug_, session_.actor, over);
    dialog.exec();
}
