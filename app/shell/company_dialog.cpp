/*
 * Lets the user pick a society or make a new one, and leaves the dialog holding an open database,
 * its company id, a hold on the file and an account tree. The constructor settles interrupted
 * restores, lists the companies folder and only then builds the two pages, because the picker page
 * is laid out from that list. Opening and creating take separate paths but both end in select(),
 * which accepts the dialog. Combo row i always stands for existing_[i], so neither may be
 * reordered or trimmed alone.
 */
#include "app/shell/company_dialog.h"
#include "app/shell/opening_work.h"

#include "app/pages/common/assets.h"
#include "app/models/rwa_schema.h"
#include "app/pages/common/register_common.h"
#include "app/pages/common/theme.h"
#include "app/pages/common/version.h"
#include "core/backup/backup_manager.h"
#include "core/backup/restore_journal.h"
#include "core/platform/company_slug.h"
#include "core/platform/errors.h"
#include "core/books/companies.h"
#include "core/books/gst_engine.h"
#include "core/books/gstin.h"
#include "core/books/us_registration.h"
#include "core/platform/paths.h"
#include "core/platform/user_prefs.h"
#include "ui/kit/field_error.h"
#include "ui/setup_wizard/tax_pages.h"
#include "ui/shell/startup_prompts.h"

#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

Q_LOGGING_CATEGORY(lcCompanyDialog, "app.company_dialog")

namespace {

// The value is copied into a widget's style text when that text is built, so labels styled once
// keep their colour until they are styled again.
QString colour(const char* key) { return rwa_theme::THEME().value(QString::fromLatin1(key)); }

QString product_name() { return QString::fromUtf8(rwa_version::PRODUCT_NAME); }

// Returned without a parent; the page whose layout receives the line becomes its owner.
QFrame* hline()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    return line;
}

// Only ASCII counts here, unlike the Unicode test on the name in create_society(). "Shree 2" gives
// true, while a name written wholly in Devanagari gives false, as does an empty one.
bool has_ascii_letter_or_digit(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
    });
}

// The picker's preferences live in the user's configuration, never in a
// company file; one that cannot be read or written is only logged.
QJsonValue stored_pref(const char* key)
{
    try {
        return prefs().get(QString::fromLatin1(key));
    } catch (const std::exception& e) {
        qCWarning(lcCompanyDialog).noquote() << "preference not read:" << error_text(e);
        // A default QJsonValue is null, so callers carry on as if nothing had been stored.
        return {};
    }
}

void store_pref(const char* key, const QJsonValue& value)
{
    try {
        prefs().set(QString::fromLatin1(key), value);
    } catch (const std::exception& e) {
        qCWarning(lcCompanyDialog).noquote() << "preference not stored:" << error_text(e);
    }
}

// Call this only when the connections are closed and the -wal file holds nothing still needed. In
// WAL mode, committed data can sit in -wal alone until it is merged, and deleting it then would
// lose that data.
void remove_journals(const QString& file)
{
    QFile::remove(file + QStringLiteral("-wal"));
    QFile::remove(file + QStringLiteral("-shm"));
}

// QFile::remove() merely returns false for a file that is not there, so this also works on a path
// where nothing, or only a part, was made.
void remove_with_journals(const QString& file)
{
    QFile::remove(file);
    remove_journals(file);
}

// Refuses a new society whose file (or a journal that SQLite would read into
// it) is already in the folder, whatever it holds.
void refuse_existing_file(const QString& file, const QString& slug)
{
    // A leftover -wal is enough to refuse the name even when the .db itself is gone: a new
    // database put beside it could be mixed with old pages.
    if (!QFileInfo::exists(file) && !QFileInfo::exists(file + QStringLiteral("-wal")))
        return;
    const CompanyFileProbe probe = probe_company_file(file);
    // Different names can lead to the same slug, so the message quotes the name stored in the
    // existing file, which is the one the user will find in the list.
    if (probe.state == CompanyFileProbe::State::society) {
        throw UserError(QStringLiteral("The society \"%1\" already uses the file %2.db. Open it from the list, "
                                       "or choose a name that differs in its letters or digits.")
                            .arg(probe.name, slug));
    }
    // Reached for every other probe result, damaged files included: the file is left untouched and
    // the user decides what becomes of it.
    throw UserError(QStringLiteral("A file named %1.db is already in the companies folder (%2) and holds no society "
                                   "that can be opened. Choose another name, or move that file out of the folder.")
                        .arg(slug, QDir::toNativeSeparators(QFileInfo(file).absolutePath())));
}

// The new society's rows in the file at `path`, which nobody else uses yet.
qint64 fill_new_society(const Database& db, const companies::NewCompany& company)
{
    // The schema script commits on its own, so it runs before the company's transaction.
    apply_rwa_schema(db);
    return companies::create_company(db, company);
}

// The company row of a new society under the active profile, its fields
// checked; a field that is not valid throws UserError.
companies::NewCompany checked_new_company(const NewSociety& society, const QString& name)
{
    companies::NewCompany company;
    company.name = name;
    if (us_sales_tax_profile()) {
        // Both checks run before the loop starts, and the EIN's message is the one thrown when
        // both fields are wrong.
        for (const QString& problem : {us_registration::ein_problem(society.ein),
                                       us_registration::state_problem(society.us_state)})
            if (!problem.isEmpty())
                throw UserError(problem);
        company.ein = us_registration::normalised_ein(society.ein);
        company.us_state = us_registration::normalised_state(society.us_state);
        // This tests whether a rate was given, not its size: a given 0.0 is checked and stored,
        // while an absent rate leaves the default of NewCompany in place.
        if (society.sales_tax_rate) {
            if (const QString problem = sales_tax_rate_problem(*society.sales_tax_rate); !problem.isEmpty())
                throw UserError(problem);
            company.sales_tax_rate = *society.sales_tax_rate;
        }
        return company;
    }
    // The GSTIN is optional. One made only of spaces becomes empty here and skips the check.
    const QString gstin = society.gstin.trimmed();
    if (!gstin.isEmpty()) {
        if (const QString problem = gstin::gstin_problem(gstin); !problem.isEmpty())
            throw UserError(problem);
    }
    // The code in the GSTIN wins over the state field, so the two stored values cannot disagree.
    // Checking the result afterwards covers all its sources: the GSTIN, the typed field and the
    // default.
    const QString state_code = new_society_state_code(gstin, society.state_code);
    if (!gstin::is_state_code(state_code)) {
        throw UserError(QStringLiteral("\"%1\" is not a GST state code. Enter the two-digit code of the society's "
                                       "state, for example 27 for Maharashtra.")
                            .arg(state_code));
    }
    company.gstin = gstin.toUpper();
    company.state_code = state_code;
    return company;
}

} // namespace

// ---------------------------------------------------------------------------

QList<SocietyEntry> list_societies(const QString& folder, const std::vector<backup::UnsettledRestore>& unsettled)
{
    QList<SocietyEntry> out;
    const QDir dir(folder);
    // An empty path makes QDir mean the current working directory, which does exist, so it has to
    // be ruled out separately or unrelated files there would be listed.
    if (folder.isEmpty() || !dir.exists())
        return out;
    // Name filters ignore case by default, so "abc.DB" gets through here and is dropped by the
    // exact suffix test below. A half-built "abc.db.creating" does not match at all.
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.db")}, QDir::Files);
    for (const QFileInfo& fi : files) {
        const QString slug = fi.completeBaseName();
        // Document stores and files no slug names are not societies.
        if (is_store_slug(slug) || !is_valid_slug(slug) || fi.suffix() != QLatin1String("db"))
            continue;
        // Files that are neither a society nor damaged are left out silently. A damaged one is
        // listed without a name, since none could be read, so that the user learns of it.
        const CompanyFileProbe probe = probe_company_file(fi.absoluteFilePath());
        if (probe.state == CompanyFileProbe::State::society)
            out.append({slug, probe.name});
        else if (probe.state == CompanyFileProbe::State::damaged)
            out.append({slug, QString(), true});
    }
    // A restore cut off may have left the company file moved aside: the
    // society is listed all the same, with what is wrong.
    for (const backup::UnsettledRestore& u : unsettled) {
        // The slug links a restore to its row. If the company file is missing, a row with only the
        // slug is added, and its text falls back to the file name.
        auto it = std::find_if(out.begin(), out.end(), [&](const SocietyEntry& e) { return e.slug == u.slug; });
        if (it == out.end())
            it = out.insert(out.end(), SocietyEntry{u.slug});
        // The damaged flag is not touched, so one entry can carry both troubles; the functions
        // that display it decide which comes first.
        it->restore_problem = u.sentence;
        it->unreadable_journal = u.unreadable_journal;
    }
    // The order follows the file name in lower case, not the society name shown. The combo box
    // takes over this order, so this must be finished before the rows are made.
    const auto file_name = [](const SocietyEntry& e) { return (e.slug + QStringLiteral(".db")).toLower(); };
    std::sort(out.begin(), out.end(), [&](const SocietyEntry& a, const SocietyEntry& b) { return file_name(a) < file_name(b); });
    return out;
}

// An unsettled restore outranks damage, because settling it may change the file. For slug "green"
// with no name and an unsettled restore, the text starts with "green.db"; with the name "Green
// Park" it starts with that name.
QString society_entry_text(const SocietyEntry& entry)
{
    if (!entry.restore_problem.isEmpty())
        return (entry.unreadable_journal ? QStringLiteral("%1 \u2014 a restore was cut off and its record cannot be read")
                                         : QStringLiteral("%1 \u2014 a restore of it is not settled"))
            .arg(entry.name.isEmpty() ? entry.slug + QStringLiteral(".db") : entry.name);
    if (entry.damaged)
        return QStringLiteral("%1.db \u2014 damaged file, cannot be opened").arg(entry.slug);
    return entry.name;
}

// Picks a code but does not validate it; the caller must. A GSTIN beginning "29" gives "29"
// whatever the field says. With an empty or one-character GSTIN the normalised field is used, and
// if that is empty the result is "27".
QString new_society_state_code(const QString& gstin, const QString& state_field)
{
    const QString g = gstin.trimmed();
    if (g.size() >= 2)
        return g.left(2);
    const QString s = GSTEngine::normalise_state_code(state_field);
    return s.isEmpty() ? QStringLiteral("27") : s;
}

// A name without any ASCII letter or digit goes to generated_slug() with the prefix "society_", so
// names in other scripts can still name a file. "Green Park" takes the slug_from_name() path.
QString new_society_slug(const QString& name)
{
    const QString n = name.trimmed();
    return has_ascii_letter_or_digit(n) ? slug_from_name(n) : generated_slug(QStringLiteral("society_"), n);
}

// Checks the name, slug and fields first, then builds the database under a temporary name, closes
// it, renames it and opens it again by slug. Input the user can correct throws UserError. On
// success the returned database is already connected.
std::pair<Database, qint64> create_society(const NewSociety& society)
{
    const QString name = society.name.trimmed();
    if (name.isEmpty())
        throw UserError(QStringLiteral("Enter the society's name."));
    // The test is Unicode-aware, so a Hindi name passes, while "---" is refused.
    if (std::none_of(name.begin(), name.end(), [](QChar c) { return c.isLetterOrNumber(); }))
        throw UserError(QStringLiteral("The society name must contain at least one letter or digit."));
    const QString slug = new_society_slug(name);
    // This and the next check mirror the filter in list_societies(): a file with such a slug would
    // be created and then never appear in the picker.
    if (!is_valid_slug(slug)) {
        throw UserError(QStringLiteral("\"%1\" cannot name a society file. Add a word to the society name.")
                            .arg(name));
    }
    if (is_store_slug(slug)) {
        throw UserError(QStringLiteral("The society's file would be named %1.db, and names ending in \"%2\" are kept "
                                       "for the program's document stores. Add a word at the end of the society "
                                       "name.")
                            .arg(slug, QString::fromLatin1(kStoreSlugSuffix)));
    }
    // Done before any file is made, so a wrong EIN, GSTIN or state code leaves nothing to clean
    // up.
    const companies::NewCompany company = checked_new_company(society, name);

    const QString folder = paths::companies_dir();
    const QString file = path_inside(folder, slug + QStringLiteral(".db"));
    refuse_existing_file(file, slug);

    // Built under a name no listing reads and renamed when complete, so a
    // failed or interrupted creation never leaves a half-made society file.
    const QString building = path_inside(folder, slug + QStringLiteral(".db.creating"));
    // Remains of a creation that was cut off would otherwise be opened as the draft and filled a
    // second time.
    remove_with_journals(building);
    // Declared outside the block because it outlives the draft: the block ends the draft's life
    // before the finished file is opened under its real name.
    qint64 company_id = 0;
    {
        const Database draft = Database::at_path(building);
        // The connections are closed first, since Windows does not delete a file that is still
        // open. This runs for any failure up to and including the rename.
        const auto discard = [&] {
            draft.close_all();
            Database::forget_setup(building);
            remove_with_journals(building);
        };
        try {
            company_id = fill_new_society(draft, company);
            draft.close_all();
            Database::forget_setup(building);
            // SQLite normally merges and removes the -wal when the last connection closes.
            // QFileInfo gives size 0 for a missing file, so missing and empty both pass. Anything
            // larger means data is still outside the main file, and the rename, which moves only
            // that file, would lose it.
            if (QFileInfo(building + QStringLiteral("-wal")).size() > 0)
                throw std::runtime_error("the new society's journal was not merged into its file");
            remove_journals(building);
            // Checked again because the name may have been taken while the draft was being filled.
            // It also catches a stray -wal, which the rename would not notice.
            refuse_existing_file(file, slug);
            // QFile::rename() does not overwrite: it returns false when the target exists, so a
            // file that appears after the check just above is still not replaced.
            if (!QFile::rename(building, file)) {
                throw UserError(QStringLiteral("The society's file could not be put in place as %1.")
                                    .arg(QDir::toNativeSeparators(file)));
            }
        } catch (...) {
            // Rethrowing with a bare throw keeps the exception's type, which create_company()
            // needs to tell a UserError from an unexpected failure.
            discard();
            throw;
        }
    }
    Database::forget_setup(file);
    const Database db(slug);
    // Connecting here makes an opening failure surface in this function. The file is already in
    // place by then, so such a failure does not remove it.
    db.connect();
    return {db, company_id};
}

// ---------------------------------------------------------------------------

CompanyDialog::CompanyDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(product_name() + QStringLiteral(" \u2014 Open Society"));
    setMinimumSize(520, 440);
    setStyleSheet(rwa_theme::get_stylesheet());
    // A restore the program did not live to finish is finished or undone
    // before any society file is read.
    const std::vector<backup::UnsettledRestore> unsettled =
        backup::settle_interrupted_restores(paths::companies_dir(), paths::user_data_dir());
    // Must come before build_ui(): with an empty list the picker shows a welcome text, and no
    // combo box, note or Open button is made.
    existing_ = list_societies(paths::companies_dir(), unsettled);
    build_ui();
}

void CompanyDialog::build_ui()
{
    auto* lay = new QVBoxLayout(this);
    lay->setSpacing(0);
    lay->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    // The order fixes the page numbers: 0 is the picker and 1 the form. goto_create() and the Back
    // button use these numbers directly.
    stack_->addWidget(build_picker_page());
    stack_->addWidget(build_create_page());
    stack_->setCurrentIndex(0);
    lay->addWidget(stack_);
}

// The layout has no parent yet; the caller has to add it to its page, which then owns the labels
// as well.
QVBoxLayout* CompanyDialog::build_header(int brand_width)
{
    auto* lay = new QVBoxLayout;
    lay->setSpacing(6);
    auto* brand = new QLabel;
    brand->setAlignment(Qt::AlignCenter);
    if (const std::optional<QString> path = rwa_assets::logo_path()) {
        const QPixmap logo(*path);
        if (!logo.isNull())
            brand->setPixmap(logo.scaledToWidth(brand_width, Qt::SmoothTransformation));
    }
    // True both when there is no logo path and when the image could not be loaded, so the product
    // name stands in for either.
    if (brand->pixmap().isNull()) {
        brand->setText(product_name());
        brand->setStyleSheet(QStringLiteral("color:%1; font-size:30px; font-weight:bold;").arg(colour("accent")));
    }
    lay->addWidget(brand);
    auto* tagline = new QLabel(QStringLiteral("Resident Welfare Association management"));
    tagline->setAlignment(Qt::AlignCenter);
    tagline->setStyleSheet(QStringLiteral("color:%1; font-size:12px;").arg(colour("text_secondary")));
    lay->addWidget(tagline);
    return lay;
}

QWidget* CompanyDialog::build_picker_page()
{
    auto* page = new QWidget;
    auto* lay = new QVBoxLayout(page);
    lay->setSpacing(16);
    lay->setContentsMargins(28, 28, 28, 28);
    lay->addLayout(build_header(260));
    lay->addWidget(hline());

    if (!existing_.isEmpty()) {
        auto* heading = new QLabel(QStringLiteral("Open existing society"));
        heading->setStyleSheet(QStringLiteral("color:%1; font-size:11px; font-weight:bold; letter-spacing:1px;")
                                   .arg(colour("text_secondary")));
        lay->addWidget(heading);
        company_combo_ = new QComboBox;
        company_combo_->setFixedHeight(36);
        // Each row is added empty with its slug as item data, and show_entry() fills in the rest.
        // The slug is what the stored preference is matched against and what open_existing()
        // opens.
        for (int i = 0; i < existing_.size(); ++i) {
            company_combo_->addItem(QString(), existing_[i].slug);
            show_entry(i);
        }
        // The society opened last, not the first by name.
        const int last = company_combo_->findData(stored_pref(LAST_COMPANY_KEY).toString());
        // The society opened last may no longer be listed. findData() then gives -1 and the first
        // row stays selected.
        if (last >= 0)
            company_combo_->setCurrentIndex(last);
        lay->addWidget(company_combo_);
        entry_note_ = new QLabel;
        entry_note_->setWordWrap(true);
        // Otherwise QLabel guesses the format, and a message containing something like markup
        // would be shown altered.
        entry_note_->setTextFormat(Qt::PlainText);
        entry_note_->setStyleSheet(QStringLiteral("color:%1; font-size:11px;").arg(colour("warning")));
        lay->addWidget(entry_note_);
        // Called by hand because the selection was made before the signal is connected just below.
        show_entry_note();
        connect(company_combo_, &QComboBox::currentIndexChanged, this, &CompanyDialog::show_entry_note);
        open_btn_ = new QPushButton(QStringLiteral("Open"));
        open_btn_->setObjectName(QStringLiteral("btn_primary"));
        open_btn_->setFixedHeight(38);
        connect(open_btn_, &QPushButton::clicked, this, &CompanyDialog::open_existing);
        lay->addWidget(open_btn_);
        lay->addWidget(hline());
        auto* orl = new QLabel(QStringLiteral("or"));
        orl->setAlignment(Qt::AlignCenter);
        orl->setStyleSheet(QStringLiteral("color:%1; font-size:11px;").arg(colour("text_dim")));
        lay->addWidget(orl);
        goto_create_btn_ = new QPushButton(QStringLiteral("+ Create new society"));
        goto_create_btn_->setFixedHeight(38);
    } else {
        auto* welcome = new QLabel(QStringLiteral("Welcome to RWA Qelvo.\n\nGet started by creating your society's "
                                                  "record. Once created, you can manage flats, members, billing, "
                                                  "complaints and more."));
        welcome->setWordWrap(true);
        welcome->setAlignment(Qt::AlignCenter);
        welcome->setStyleSheet(
            QStringLiteral("color:%1; font-size:12px; padding:14px 4px;").arg(colour("text_secondary")));
        lay->addWidget(welcome);
        goto_create_btn_ = new QPushButton(QStringLiteral("+ Create your society"));
        goto_create_btn_->setObjectName(QStringLiteral("btn_primary"));
        goto_create_btn_->setFixedHeight(42);
    }
    // Both branches set this button, so one connection serves the first start and the later ones.
    connect(goto_create_btn_, &QPushButton::clicked, this, &CompanyDialog::goto_create);
    lay->addWidget(goto_create_btn_);
    lay->addStretch(1);
    return page;
}

QWidget* CompanyDialog::build_create_page()
{
    auto* page = new QWidget;
    auto* lay = new QVBoxLayout(page);
    lay->setSpacing(16);
    lay->setContentsMargins(28, 22, 28, 24);

    auto* back_row = new QHBoxLayout;
    back_btn_ = new QPushButton(QStringLiteral("\u2190 Back"));
    back_btn_->setFixedHeight(28);
    back_btn_->setCursor(Qt::PointingHandCursor);
    back_btn_->setStyleSheet(QStringLiteral("QPushButton { background:transparent; border:none; color:%1; "
                                            "font-size:12px; padding:0 6px;}QPushButton:hover { color:%2; }")
                                 .arg(colour("text_secondary"), colour("accent")));
    // Only the page changes; the form's widgets live on, so text already typed is still there on
    // return.
    connect(back_btn_, &QPushButton::clicked, this, [this] { stack_->setCurrentIndex(0); });
    back_row->addWidget(back_btn_);
    back_row->addStretch(1);
    lay->addLayout(back_row);

    lay->addLayout(build_header(180));
    auto* title = new QLabel(QStringLiteral("Create new society"));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color:%1; font-size:16px; font-weight:bold;").arg(colour("text_primary")));
    lay->addWidget(title);
    auto* subtitle = new QLabel(QStringLiteral("Just the basics for now \u2014 you can complete the full profile "
                                               "(address, logo, contact%1, etc.) under Society Settings once "
                                               "you're in.")
                                    .arg(us_sales_tax_profile() ? QString() : QStringLiteral(", GSTIN")));
    subtitle->setWordWrap(true);
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setStyleSheet(QStringLiteral("color:%1; font-size:11px;").arg(colour("text_secondary")));
    lay->addWidget(subtitle);

    auto* form = new QFormLayout;
    form->setSpacing(12);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    name_edit_ = new QLineEdit;
    name_edit_->setPlaceholderText(QStringLiteral("e.g. Sunshine Apartments CHS"));
    name_edit_->setFixedHeight(36);
    name_edit_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    form->addRow(QStringLiteral("Society Name *"), name_edit_);
    // Just one set of tax fields is made. create_company() tells which by testing ein_edit_, so
    // the three fields of this branch have to be created together.
    if (us_sales_tax_profile()) {
        ein_edit_ = new_ein_edit(QString());
        ein_edit_->setPlaceholderText(QStringLiteral("Optional \u2014 society EIN, e.g. 12-3456789"));
        ein_edit_->setFixedHeight(36);
        us_state_edit_ = new_us_state_edit(QString());
        us_state_edit_->setFixedHeight(36);
        us_state_edit_->setFixedWidth(80);
        sales_tax_box_ = new_sales_tax_rate_box(0.0);
        sales_tax_box_->setFixedHeight(36);
        form->addRow(QStringLiteral("EIN"), ein_edit_);
        form->addRow(QStringLiteral("State"), us_state_edit_);
        form->addRow(QStringLiteral("Sales tax rate"), sales_tax_box_);
    } else {
        gstin_edit_ = new QLineEdit;
        gstin_edit_->setPlaceholderText(QStringLiteral("Optional \u2014 society GSTIN if registered"));
        gstin_edit_->setFixedHeight(36);
        // A GSTIN has 15 characters. The limit only cuts longer input; the content is checked in
        // checked_new_company().
        gstin_edit_->setMaxLength(15);
        state_edit_ = new QLineEdit(QStringLiteral("27"));
        state_edit_->setFixedHeight(36);
        state_edit_->setMaximumWidth(80);
        state_edit_->setMaxLength(2);
        form->addRow(QStringLiteral("GSTIN"), gstin_edit_);
        form->addRow(QStringLiteral("State Code"), state_edit_);
    }
    register_ui::centre_labels(form);
    lay->addLayout(form);
    lay->addStretch(1);

    // "&&" shows one ampersand on a button.
    create_btn_ = new QPushButton(QStringLiteral("Create && Open"));
    create_btn_->setObjectName(QStringLiteral("btn_primary"));
    create_btn_->setFixedHeight(40);
    connect(create_btn_, &QPushButton::clicked, this, &CompanyDialog::create_company);
    lay->addWidget(create_btn_);
    connect(name_edit_, &QLineEdit::returnPressed, this, &CompanyDialog::create_company);
    return page;
}

void CompanyDialog::goto_create()
{
    stack_->setCurrentIndex(1);
    name_edit_->setFocus();
}

// The common end of opening and creating. All results are set before accept(), because that ends
// the dialog and its user may read them at once. If building the account tree throws, accept() is
// not reached and the calling slot shows the error with the dialog still open.
void CompanyDialog::select(const Database& db, qint64 company_id, std::shared_ptr<const CompanyHold> hold)
{
    store_pref(LAST_COMPANY_KEY, db.slug());
    selected_hold_ = std::move(hold);
    selected_db_ = db;
    selected_cid_ = company_id;
    selected_tree_ = std::make_shared<AccountTree>(db, company_id);
    accept();
}

// Rewrites all of a row's text, icon, colour and tooltip from its entry. Healthy entries get empty
// values, which clears earlier warnings, so call it again after any change to existing_[index].
void CompanyDialog::show_entry(int index)
{
    const SocietyEntry& entry = existing_.at(index);
    company_combo_->setItemText(index, society_entry_text(entry));
    const bool troubled = entry.damaged || !entry.restore_problem.isEmpty();
    company_combo_->setItemIcon(index, troubled ? style()->standardIcon(QStyle::SP_MessageBoxWarning) : QIcon());
    // For the colour, damage outranks an unsettled restore; the tooltip and text go the other way.
    // An entry with both is shown in the danger colour with the restore's message.
    company_combo_->setItemData(index, troubled ? QVariant(QColor(colour(entry.damaged ? "danger" : "warning"))) : QVariant(),
                                Qt::ForegroundRole);
    company_combo_->setItemData(index,
                                !entry.restore_problem.isEmpty() ? QVariant(entry.restore_problem)
                                : entry.damaged ? QVariant(QStringLiteral("SQLite cannot read this file. Restore it from a backup."))
                                                : QVariant(),
                                Qt::ToolTipRole);
    if (index == company_combo_->currentIndex())
        show_entry_note();
}

void CompanyDialog::show_entry_note()
{
    // While the picker page is being built, the first row becomes current and show_entry() calls
    // this before the label exists.
    if (!entry_note_)
        return;
    const int index = company_combo_->currentIndex();
    // currentIndex() is -1 when nothing is selected, so the pointer stays null and the note is
    // hidden.
    const SocietyEntry* entry = index >= 0 && index < existing_.size() ? &existing_[index] : nullptr;
    if (!entry || entry->restore_problem.isEmpty()) {
        entry_note_->clear();
        entry_note_->hide();
        return;
    }
    entry_note_->setText(entry->unreadable_journal
                             ? entry->restore_problem
                                   + QStringLiteral(" Open offers to open the files as they stand, with the record kept aside.")
                             : entry->restore_problem);
    entry_note_->show();
}

// Returns false only when the user declines to open the files as they stand; any other failure is
// thrown on to open_existing(). The caller must already hold the society, since this can change
// its files.
bool CompanyDialog::settle_restore(const Database& db, int index)
{
    const QString data = paths::user_data_dir();
    try {
        backup::settle_interrupted_restore(db.path(), db.slug(), data);
    } catch (const backup::UnreadableSwapJournal& e) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("A restore was cut off"),
                        e.message()
                            + QStringLiteral("\n\nOpen the society's files as they stand now? The record is kept aside "
                                             "beside the company file for a person to look at, and the society as it "
                                             "was before the restore is in the safety copies in %1.")
                                  .arg(QDir::toNativeSeparators(backup::Locations{data}.safety_dir())),
                        QMessageBox::NoButton, this);
        box.setTextFormat(Qt::PlainText);
        QPushButton* open = box.addButton(QStringLiteral("Open as they are"), QMessageBox::AcceptRole);
        // Cancel is the default, so pressing Enter without reading does not open the files.
        box.setDefaultButton(box.addButton(QMessageBox::Cancel));
        // Cancel and closing the box both give something other than this button, so only an
        // explicit click goes on to set the record aside.
        if (ask(box) != open)
            return false;
        backup::keep_restore_journal_aside(db.path(), db.slug(), data);
    }
    // Whatever else fails from here, the restore is settled: the entry
    // shows the society as its file now stands.
    SocietyEntry& entry = existing_[index];
    if (!entry.restore_problem.isEmpty()) {
        entry.restore_problem.clear();
        entry.unreadable_journal = false;
        // The row may have been added without a name, or the restore may have changed it, so the
        // name is read afresh. If the file cannot be read as a society, the old name stays.
        if (const CompanyFileProbe probe = probe_company_file(db.path()); probe.state == CompanyFileProbe::State::society)
            entry.name = probe.name;
        show_entry(index);
    }
    return true;
}

// The order matters: take the hold, settle any restore, verify the file, find the company, then
// select. The hold is a local until select() receives it, so each early return or exception on the
// way drops this reference to it.
void CompanyDialog::open_existing()
{
    const int index = company_combo_ ? company_combo_->currentIndex() : -1;
    if (index < 0)
        return;
    try {
        const Database db(company_combo_->currentData().toString());
        // One running program per society: a society open in another copy is
        // refused here, before anything reads or settles its files.
        std::shared_ptr<const CompanyHold> hold = CompanyHold::take(db.path());
        // The user has just chosen to cancel, so no further message is shown.
        if (!settle_restore(db, index))
            return;
        // Damage, a read-only file or another program's lock is found here,
        // before sign-in writes to the file. Reading a large file through,
        // and the first connection's set-up of a file an earlier version
        // wrote, take seconds on a large society: on a worker.
        std::optional<qint64> id;
        {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            // The destructor restores the cursor even when the work throws. The block closes
            // before any message box opens, so the wait cursor does not hang over it.
            struct RestoreCursor {
                ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
            } restore;
            // The lambda writes id and uses db by reference, and id is read right afterwards, so
            // this call must not return before the work has ended.
            run_opening_work(this, QStringLiteral("Checking the society's file and making it ready\u2026"), db, [&] {
                db.verify();
                id = companies::first_company_id(db);
            });
        }
        // The file passed verification but has no company row to open.
        if (!id) {
            show_message(QMessageBox::Warning, QStringLiteral("Error"), QStringLiteral("Society data not found."));
            return;
        }
        select(db, *id, std::move(hold));
    } catch (const CompanyFileError& e) {
        qCWarning(lcCompanyDialog).noquote() << "society not opened:" << e.message();
        // Only damage marks the row, and only once. A lock or a read-only file may be gone at the
        // next try, so those just show their message.
        if (e.kind() == CompanyFileError::Kind::damaged && !existing_[index].damaged) {
            existing_[index].damaged = true;
            show_entry(index);
        }
        show_message(QMessageBox::Warning, QStringLiteral("Error"), e.message());
    } catch (const UserError& e) {
        show_message(QMessageBox::Warning, QStringLiteral("Error"), e.message());
    } catch (const std::exception& e) {
        // Unexpected errors are logged as well as shown; a plain UserError above is only shown,
        // since its text is written for the user.
        qCWarning(lcCompanyDialog).noquote() << "society not opened:" << error_text(e);
        show_message(QMessageBox::Critical, QStringLiteral("Error"),
                     QStringLiteral("The society could not be opened: %1").arg(error_text(e)));
    }
}

void CompanyDialog::create_company()
{
    const QString name = name_edit_->text().trimmed();
    if (name.isEmpty()) {
        // An empty name is marked in the form without a message box; the other checks are left to
        // create_society().
        field_error::mark(name_edit_);
        name_edit_->setFocus();
        return;
    }
    try {
        NewSociety society{name};
        if (ein_edit_) {
            society.ein = ein_edit_->text();
            society.us_state = us_state_edit_->text();
            // The box always has a value, so the rate counts as given even if the user never
            // touched it.
            society.sales_tax_rate = sales_tax_box_->value();
        } else {
            society.gstin = gstin_edit_->text();
            society.state_code = state_edit_->text();
        }
        const auto [db, company_id] = create_society(society);
        // Every new society gets the setup wizard on its first open.
        store_pref(startup_prompts::SETUP_WIZARD_PENDING_KEY,
                   startup_prompts::with_pending(stored_pref(startup_prompts::SETUP_WIZARD_PENDING_KEY), db.slug(),
                                                 true));
        // The hold can be taken only now, because db.path() is known once the society has been
        // created. If taking it fails, the society file remains and can be opened from the list at
        // the next start.
        select(db, company_id, CompanyHold::take(db.path()));
    } catch (const UserError& e) {
        show_message(QMessageBox::Warning, QStringLiteral("Error"), e.message());
        name_edit_->setFocus();
    } catch (const std::exception& e) {
        qCWarning(lcCompanyDialog).noquote() << "society not created:" << error_text(e);
        show_message(QMessageBox::Critical, QStringLiteral("Error"),
                     QStringLiteral("The society could not be created: %1").arg(error_text(e)));
    }
}

// Blocks until the user dismisses the box, so code after a call runs only then.
void CompanyDialog::show_message(QMessageBox::Icon icon, const QString& title, const QString& text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, this);
    box.exec();
}

// The returned button belongs to the box and is valid only as long as the box is; callers compare
// it with the pointers they got from addButton().
QAbstractButton* CompanyDialog::ask(QMessageBox& box)
{
    box.exec();
    return box.clickedButton();
}
