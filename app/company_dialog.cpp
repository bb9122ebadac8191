/*
 * Lets the user open a society from the companies folder or create a new one, each society living
 * in its own SQLite file. The constructor lists the folder once and then builds two stacked pages,
 * the picker and the creation form. Both roads, open_existing() and create_company(), end in
 * select(), which stores the database handle, the company id and the account tree and accepts the
 * dialog. An error on either road shows a message and leaves the dialog open. The rules for files
 * and names sit in free functions, so create_society() needs no window.
 */
#include "app/company_dialog.h"

#include "app/assets.h"
#include "app/models/rwa_schema.h"
#include "app/pages/register_common.h"
#include "app/theme.h"
#include "app/version.h"
#include "core/company_slug.h"
#include "core/errors.h"
#include "core/fy_manager.h"
#include "core/paths.h"
#include "ui/field_error.h"

#include <QComboBox>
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
#include <QVBoxLayout>

#include <sqlite3.h>

#include <algorithm>

Q_LOGGING_CATEGORY(lcCompanyDialog, "app.company_dialog")

namespace {

QString colour(const char* key) { return rwa_theme::THEME().value(QString::fromLatin1(key)); }

QString product_name() { return QString::fromUtf8(rwa_version::PRODUCT_NAME); }

QFrame* hline()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    return line;
}

// The name of the file's first companies row, read without writing to the
// file (no schema work, no journal); none when the file is no database, has
// no companies table or no row in it.
std::optional<QString> probe_first_company(const QString& file)
{
    sqlite3* db = nullptr;
    std::optional<QString> name;
    const QByteArray native = QFile::encodeName(file);
    if (sqlite3_open_v2(native.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // A lock held by another connection is waited on for up to one second; after that the step
        // fails and the file yields no name.
        sqlite3_busy_timeout(db, 1000);
        sqlite3_stmt* stmt = nullptr;
        // The lowest id is also the row open_existing() picks, so the name shown in the list and
        // the id opened belong to the same company.
        if (sqlite3_prepare_v2(db, "SELECT name FROM companies ORDER BY id LIMIT 1", -1, &stmt, nullptr) == SQLITE_OK
            && sqlite3_step(stmt) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            // A row whose name is NULL gives an empty string, not nullopt: the file does hold a
            // society, and create_society() must treat it as taken.
            name = text ? QString::fromUtf8(text) : QString();
        }
        // Runs also when the prepare failed; finalizing a null statement does nothing.
        sqlite3_finalize(stmt);
    }
    // Stands outside the success branch because SQLite usually hands back a handle even when
    // opening fails, and that handle must be released too.
    sqlite3_close_v2(db);
    return name;
}

} // namespace

// ---------------------------------------------------------------------------

QList<SocietyEntry> list_societies(const QString& folder)
{
    QList<SocietyEntry> out;
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return out;
    // Name filters ignore case by default, so "X.DB" gets through here and is dropped by the exact
    // suffix test in the loop; create_society() builds its file names with a lower-case ".db".
    QFileInfoList files = dir.entryInfoList({QStringLiteral("*.db")}, QDir::Files);
    // Sorts by file name without regard to case, not by the society name the picker shows.
    std::sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return a.fileName().toLower() < b.fileName().toLower();
    });
    for (const QFileInfo& fi : files) {
        const QString slug = fi.completeBaseName();
        // Document stores and files no slug names are not societies.
        if (slug.endsWith(QLatin1String("_store")) || !is_valid_slug(slug) || fi.suffix() != QLatin1String("db"))
            continue;
        // Opens each remaining file once. One without a company row, such as the remains of a
        // failed creation, stays out of the list, yet its name can still be used by
        // create_society().
        const std::optional<QString> name = probe_first_company(fi.absoluteFilePath());
        if (name)
            out.append({slug, *name});
    }
    return out;
}

// Takes the state code from the first two characters of the GSTIN when it has at least two, else
// from the state field, else "27". A GSTIN starting with "29" therefore gives "29" even if the
// field says "27"; a GSTIN of one character is passed over.
QString new_society_state_code(const QString& gstin, const QString& state_field)
{
    const QString g = gstin.trimmed();
    if (g.size() >= 2)
        return g.left(2);
    const QString s = state_field.trimmed().left(2);
    return s.isEmpty() ? QStringLiteral("27") : s;
}

// Turns the name into a slug and the slug into a file, then fills that file with the schema, the
// company row, its financial years and the default accounts. Different names can lead to the same
// slug, so the check for a clash looks at the file and not at the name. Bad names and clashes are
// thrown as UserError before any company row is written.
std::pair<Database, qint64> create_society(const NewSociety& society)
{
    const QString name = society.name.trimmed();
    if (name.isEmpty())
        throw UserError(QStringLiteral("Enter the society's name."));
    const QString slug = slug_from_name(name);
    if (slug.isEmpty()) {
        throw UserError(QStringLiteral("The society name must contain at least one letter or digit: "
                                       "it also names the society's file."));
    }
    if (!is_valid_slug(slug)) {
        throw UserError(QStringLiteral("\"%1\" cannot name a society file. Add a word to the society name.")
                            .arg(name));
    }
    const QString file = path_inside(paths::companies_dir(), slug + QStringLiteral(".db"));
    // A file left by a creation that failed before its row was written is
    // taken over; one that holds a society is never given a second one.
    const auto taken_by = [&]() -> std::optional<QString> {
        // The existence test comes first, so a new name skips the probe. An existing file without
        // a readable company row also gives nullopt and counts as free at this point.
        return QFileInfo::exists(file) ? probe_first_company(file) : std::nullopt;
    };
    // Both values go into one arg() call, which replaces the markers in a single pass; with
    // chained calls, a society name containing "%2" would itself be filled in.
    if (const std::optional<QString> holder = taken_by()) {
        throw UserError(QStringLiteral("The society \"%1\" already uses the file %2.db. Open it from the list, "
                                       "or choose a name that differs in its letters or digits.")
                            .arg(*holder, slug));
    }

    const Database db(slug);
    // The schema script commits on its own, so it runs before the transaction.
    apply_rwa_schema(db);
    qint64 company_id = 0;
    {
        Transaction tx(db);
        // Asked again inside the transaction because the probe used a connection of its own:
        // another process may have added a society since, or the probe may have failed on a lock.
        if (tx.execute(QStringLiteral("SELECT 1 FROM companies LIMIT 1")).fetchone()) {
            throw UserError(QStringLiteral("The file %1.db already holds a society. Open it from the list, "
                                           "or choose a name that differs in its letters or digits.")
                                .arg(slug));
        }
        // The state code is derived from the untrimmed input, since new_society_state_code() trims
        // for itself. The new row's id is what the next two calls attach their records to, so the
        // insert must come first.
        company_id = tx.execute(QStringLiteral("INSERT INTO companies (name, gstin, state_code) VALUES (?,?,?)"),
                                {name, society.gstin.trimmed(),
                                 new_society_state_code(society.gstin, society.state_code)})
                         .lastrowid();
        fy_manager::ensure_current_and_next(db, company_id);
        AccountTree(db, company_id).seed_defaults();
        // Commit comes last, after the years and the accounts, so an exception from either step
        // leaves before the company row is committed.
        tx.commit();
    }
    return {db, company_id};
}

// ---------------------------------------------------------------------------

CompanyDialog::CompanyDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(product_name() + QStringLiteral(" \u2014 Open Society"));
    setMinimumSize(520, 440);
    setStyleSheet(rwa_theme::get_stylesheet());
    // Must run before build_ui(), because the picker page is laid out according to whether this
    // list is empty. The folder is not read again, so a society added later does not appear in
    // this dialog.
    existing_ = list_societies(paths::companies_dir());
    build_ui();
}

void CompanyDialog::build_ui()
{
    auto* lay = new QVBoxLayout(this);
    lay->setSpacing(0);
    lay->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    // The order of these two calls fixes the page numbers: 0 is the picker and 1 the form. The
    // back button and goto_create() use those numbers directly.
    stack_->addWidget(build_picker_page());
    stack_->addWidget(build_create_page());
    stack_->setCurrentIndex(0);
    lay->addWidget(stack_);
}

// Builds a fresh set of labels on each call, since a widget can sit in only one place and both
// pages show the header. The returned layout has no parent; the page's addLayout() takes it over
// together with its labels.
QVBoxLayout* CompanyDialog::build_header(int brand_width)
{
    auto* lay = new QVBoxLayout;
    lay->setSpacing(6);
    auto* brand = new QLabel;
    brand->setAlignment(Qt::AlignCenter);
    if (const std::optional<QString> path = rwa_assets::logo_path()) {
        const QPixmap logo(*path);
        // Only the width is given; the height follows in proportion.
        if (!logo.isNull())
            brand->setPixmap(logo.scaledToWidth(brand_width, Qt::SmoothTransformation));
    }
    // Covers both a logo that was not found and one that would not load: the product name stands
    // in as text.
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

    // The combo box and the Open button are created only in this branch, which is why
    // open_existing() tests the combo for null. The create button is made in both branches, so it
    // can be connected once after them.
    if (!existing_.isEmpty()) {
        auto* heading = new QLabel(QStringLiteral("Open existing society"));
        heading->setStyleSheet(QStringLiteral("color:%1; font-size:11px; font-weight:bold; letter-spacing:1px;")
                                   .arg(colour("text_secondary")));
        lay->addWidget(heading);
        company_combo_ = new QComboBox;
        company_combo_->setFixedHeight(36);
        // The slug travels as item data because opening needs the file, not the label; two
        // societies with the same name remain distinct entries.
        for (const SocietyEntry& e : existing_)
            company_combo_->addItem(e.name, e.slug);
        lay->addWidget(company_combo_);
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
    // Only switches the page. The form's fields are not cleared, so typed text is still there when
    // the user returns.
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
                                               "(address, logo, contact, GSTIN, etc.) under Society Settings once "
                                               "you're in."));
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
    gstin_edit_ = new QLineEdit;
    gstin_edit_->setPlaceholderText(QStringLiteral("Optional \u2014 society GSTIN if registered"));
    gstin_edit_->setFixedHeight(36);
    // A GSTIN has 15 characters.
    gstin_edit_->setMaxLength(15);
    // Starts with the same "27" that new_society_state_code() falls back on, so clearing the field
    // changes nothing. Once a GSTIN of two or more characters is entered, this field is no longer
    // used.
    state_edit_ = new QLineEdit(QStringLiteral("27"));
    state_edit_->setFixedHeight(36);
    state_edit_->setMaximumWidth(80);
    state_edit_->setMaxLength(2);
    form->addRow(QStringLiteral("Society Name *"), name_edit_);
    form->addRow(QStringLiteral("GSTIN"), gstin_edit_);
    form->addRow(QStringLiteral("State Code"), state_edit_);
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

// The common end of both roads. All three results are stored before accept() closes the dialog, so
// whoever waited on it finds them set. If building the account tree throws, accept() is not
// reached and the caller's handler shows the error with the dialog still open.
void CompanyDialog::select(const Database& db, qint64 company_id)
{
    selected_db_ = db;
    selected_cid_ = company_id;
    selected_tree_ = std::make_shared<AccountTree>(db, company_id);
    accept();
}

void CompanyDialog::open_existing()
{
    // An index below zero means nothing is chosen.
    if (!company_combo_ || company_combo_->currentIndex() < 0)
        return;
    try {
        const Database db(company_combo_->currentData().toString());
        const QVariant id = db.execute(QStringLiteral("SELECT id FROM companies ORDER BY id LIMIT 1")).scalar();
        // The file had a company row when the dialog listed it, but may have lost it since; no row
        // gives a null value, and the dialog stays open for another choice.
        if (id.isNull()) {
            show_message(QMessageBox::Warning, QStringLiteral("Error"), QStringLiteral("Society data not found."));
            return;
        }
        select(db, id.toLongLong());
    } catch (const std::exception& e) {
        show_message(QMessageBox::Critical, QStringLiteral("Error"), error_text(e));
    }
}

void CompanyDialog::create_company()
{
    const QString name = name_edit_->text().trimmed();
    // An empty name is marked at the field itself without a message box; create_society() repeats
    // the check for callers that do not come through this form.
    if (name.isEmpty()) {
        field_error::mark(name_edit_);
        name_edit_->setFocus();
        return;
    }
    try {
        // GSTIN and state code are passed as typed, because create_society() and
        // new_society_state_code() trim them.
        const auto [db, company_id] =
            create_society({name, gstin_edit_->text(), state_edit_->text()});
        select(db, company_id);
    } catch (const UserError& e) {
        // Handlers are tried in order, so the narrower type stands first. These errors are ones
        // the user can usually cure with another name, hence the plain warning and the focus back
        // on the name field; other exceptions are also logged.
        show_message(QMessageBox::Warning, QStringLiteral("Error"), e.message());
        name_edit_->setFocus();
    } catch (const std::exception& e) {
        qCWarning(lcCompanyDialog).noquote() << "society not created:" << error_text(e);
        show_message(QMessageBox::Critical, QStringLiteral("Error"), error_text(e));
    }
}

void CompanyDialog::show_message(QMessageBox::Icon icon, const QString& title, const QString& text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, this);
    // exec() returns only once the box is closed, so a caller that sets the focus next does so
    // after the message has gone.
    box.exec();
}
