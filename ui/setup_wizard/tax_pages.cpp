#include "ui/setup_wizard/tax_pages.h"

#include "core/books/us_registration.h"
#include "core/country/country.h"
#include "core/platform/errors.h"
#include "core/platform/user_prefs.h"
#include "ui/kit/startup_prefs.h"

#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QVariant>

#include <algorithm>
#include <cmath>

using namespace setup_wizard;

namespace {
constexpr const char* BILL_WISE_KEY = "bill_wise_enabled";
constexpr double SALES_TAX_MAX = 30.0;
} // namespace

QString gst_state_code_for(const QString& typed_state, const QString& gstin)
{
    const QString typed = typed_state.trimmed();
    if (!typed.isEmpty())
        return typed;
    const QString g = gstin.trimmed();
    if (g.size() >= 2 && g.at(0).isDigit() && g.at(1).isDigit())
        return g.left(2);
    return QStringLiteral("07");
}

GSTPage::GSTPage(SetupWizard* wizard) : WizardPage(wizard)
{
    set_heading(QStringLiteral("GST"), QStringLiteral("So GST calculates and your returns are ready."));
    add(why_what(QStringLiteral("With your GSTIN and state, Accounts Qelvo auto-splits CGST/SGST/IGST on every invoice "
                                "and prepares GSTR-3B, GSTR-1 and HSN summaries. Add your portal username too if you "
                                "want GSTR-2B reconciliation pulled for you."),
                 QStringLiteral("Just type your GSTIN (15 chars) and pick your state. The portal username is optional "
                                "and only needed for automatic 2B.")));
    const QVariantMap row = wiz()->company_row();
    gstin_ = new QLineEdit(row_text(row, "gstin"));
    gstin_->setPlaceholderText(QStringLiteral("22ABCDE1234F1Z5"));
    state_ = new QLineEdit(gst_state_code_for(row_text(row, "state_code"), row_text(row, "gstin")));
    state_->setPlaceholderText(QStringLiteral("State code e.g. 07"));
    user_ = new QLineEdit(row_text(row, "gst_username"));
    user_->setPlaceholderText(QStringLiteral("GST portal username (optional)"));
    add_layout(labelled_row(QStringLiteral("GSTIN:"), gstin_));
    add_layout(labelled_row(QStringLiteral("State code:"), state_));
    add_layout(labelled_row(QStringLiteral("Portal username:"), user_));
    add(skip_note());
    editable_ = settings_editable({gstin_, state_, user_});
}

void GSTPage::save()
{
    if (!editable_)
        return;
    const QString gstin = checked_gstin(gstin_);
    wiz()->update_company({{QStringLiteral("gstin"), gstin},
                           {QStringLiteral("state_code"), gst_state_code_for(state_->text(), gstin)},
                           {QStringLiteral("gst_username"), user_->text().trimmed()}});
}

TDSPage::TDSPage(SetupWizard* wizard) : WizardPage(wizard)
{
    set_heading(QStringLiteral("TDS"), QStringLiteral("For tax deducted at source."));
    add(why_what(QStringLiteral("Your TAN lets Accounts Qelvo produce TDS reports and a section-wise TDS register."),
                 QStringLiteral("Just type your 10-character TAN. Skip if you don't deduct TDS.")));
    tan_ = new QLineEdit(row_text(wiz()->company_row(), "tan"));
    tan_->setPlaceholderText(QStringLiteral("e.g. DELA12345B"));
    add_layout(labelled_row(QStringLiteral("TAN:"), tan_));
    add(skip_note());
    editable_ = settings_editable({tan_});
}

void TDSPage::save()
{
    if (!editable_)
        return;
    wiz()->update_company({{QStringLiteral("tan"), tan_->text().trimmed().toUpper()}});
}

bool us_sales_tax_profile()
{
    return country::active_profile().tax_system == QLatin1String(country::TAX_US_SALES_TAX);
}

QLineEdit* new_ein_edit(const QString& stored)
{
    auto* edit = new QLineEdit(stored);
    edit->setPlaceholderText(QStringLiteral("12-3456789"));
    edit->setMaxLength(12);
    edit->setToolTip(QStringLiteral("Employer identification number, if you have one"));
    return edit;
}

QLineEdit* new_us_state_edit(const QString& stored)
{
    auto* edit = new QLineEdit(stored);
    edit->setPlaceholderText(QStringLiteral("e.g. CA"));
    edit->setMaxLength(2);
    // Two letters: a short box, so it does not read as a field for the name.
    edit->setFixedWidth(120);
    return edit;
}

namespace {

QString tax_pages_checked(QLineEdit* edit, QString (*normalised)(const QString&), QString (*problem)(const QString&))
{
    const QString typed = edit->text().trimmed();
    if (typed.isEmpty())
        return typed;
    if (const QString why = problem(typed); !why.isEmpty()) {
        edit->setFocus();
        throw UserError(why);
    }
    return normalised(typed);
}

} // namespace

QString checked_ein(QLineEdit* edit)
{
    return tax_pages_checked(edit, &us_registration::normalised_ein, &us_registration::ein_problem);
}

QString checked_us_state(QLineEdit* edit)
{
    return tax_pages_checked(edit, &us_registration::normalised_state, &us_registration::state_problem);
}

double stored_sales_tax_rate(const QVariant& stored)
{
    bool ok = false;
    const double rate = stored.toDouble(&ok);
    return ok && std::isfinite(rate) ? rate : 0.0;
}

bool sales_tax_rate_fits(double rate) { return rate >= 0.0 && rate <= SALES_TAX_MAX; }

QString sales_tax_rate_problem(double rate)
{
    if (std::isfinite(rate) && sales_tax_rate_fits(rate))
        return {};
    return QStringLiteral("The sales-tax rate must be between 0 and 30 %.");
}

QDoubleSpinBox* new_sales_tax_rate_box(double rate)
{
    auto* box = new QDoubleSpinBox;
    box->setSuffix(QStringLiteral(" %"));
    box->setDecimals(3);
    box->setMaximum(SALES_TAX_MAX);
    box->setValue(rate);
    box->setFixedWidth(120);
    return box;
}

SalesTaxRateField::SalesTaxRateField(const QVariant& stored)
{
    const double rate = stored_sales_tax_rate(stored);
    box_ = new_sales_tax_rate_box(rate);
    if (!sales_tax_rate_fits(rate))
        unshown_ = rate;
}

std::optional<double> SalesTaxRateField::rate_to_store() const
{
    // Compared as the box shows it: three decimals.
    if (unshown_ && std::llround(box_->value() * 1000.0) == std::llround(std::clamp(*unshown_, 0.0, SALES_TAX_MAX) * 1000.0))
        return std::nullopt;
    return box_->value();
}

SalesTaxPage::SalesTaxPage(SetupWizard* wizard)
    : WizardPage(wizard), rate_(wizard->company_row().value(QStringLiteral("sales_tax_rate")))
{
    set_heading(QStringLiteral("Sales tax"), QStringLiteral("Your default sales-tax rate, applied on sales."));
    add(why_what(QStringLiteral("Books Qelvo adds this rate as a single Sales Tax line on every sale and tracks it as "
                                "tax you owe; use tax on purchases is recorded too."),
                 QStringLiteral("Type the rate you charge (e.g. 8.25). You can change it per sale or later. Leave 0 "
                                "if you don't charge sales tax.")));
    const QVariantMap company = wiz()->company_row();
    state_ = new_us_state_edit(row_text(company, "us_state"));
    const QString rate_caption = QStringLiteral("Sales tax rate:");
    const int caption = QFontMetrics(font()).horizontalAdvance(rate_caption) + 8;
    for (const auto& [text, field] : {std::pair<QString, QWidget*>{QStringLiteral("State:"), state_},
                                      std::pair<QString, QWidget*>{rate_caption, rate_.box()}}) {
        QHBoxLayout* row = labelled_row(text, field, caption);
        row->setStretch(1, 0);
        row->addStretch(1);
        add_layout(row);
    }
    add(skip_note());
    editable_ = settings_editable({state_, rate_.box()});
}

void SalesTaxPage::save()
{
    if (!editable_)
        return;
    QList<QPair<QString, QVariant>> fields{{QStringLiteral("us_state"), checked_us_state(state_)}};
    if (const std::optional<double> rate = rate_.rate_to_store())
        fields.append({QStringLiteral("sales_tax_rate"), *rate});
    wiz()->update_company(fields);
}

BillWisePage::BillWisePage(SetupWizard* wizard) : WizardPage(wizard)
{
    set_heading(QStringLiteral("Track invoices bill-by-bill"),
                QStringLiteral("\u201cAgainst Reference\u201d \u2014 invoice-level outstanding."));
    add(why_what(QStringLiteral("See exactly which invoices are still open for each customer/supplier and how overdue "
                                "each one is \u2014 not just their overall balance."),
                 QStringLiteral("One extra click when recording a receipt/payment: \u201cAllocate to bills\u2026\u201d. "
                                "If you don't turn it on, parties are tracked by their overall balance as usual.")));
    chk_ = new ChoiceButton(QStringLiteral("Yes \u2014 let me allocate receipts/payments to specific bills"));
    chk_->setChecked(startup_prompts::truthy(prefs().get(QString::fromLatin1(BILL_WISE_KEY), true)));
    add(chk_);
}

void BillWisePage::save() { prefs().set(QString::fromLatin1(BILL_WISE_KEY), chk_->isChecked()); }
