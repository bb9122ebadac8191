/*
 * Tests the register of persons by writing through OwnersService and checking what comes back in
 * three ways: the record from get_owner, the rows of list_owners, and the raw column read by SQL.
 * The raw read matters where a NULL and an empty text must be told apart. Each test starts from
 * the fixture's two new societies, cid and other, so counts begin at zero and ids from the second
 * society can stand for persons out of reach. Refusals are compared by their exact sentence and
 * followed by a check that nothing was stored.
 */
#include "tests/app/services/register_fixture.h"

namespace {

using OwnerRegister = RegisterFixture;

// Reads one stored value past the service, so a NULL shows as a null QVariant. The column name is
// pasted into the SQL because a placeholder can bind a value but not an identifier; pass literals.
// The id is bound.
QVariant column(const Database& db, qint64 owner_id, const char* name)
{
    return db.execute(QStringLiteral("SELECT %1 FROM rwa_owners WHERE id = ?").arg(QLatin1String(name)), {owner_id})
        .scalar();
}

TEST_F(OwnerRegister, AddOwnerNormalisesNameModeAndEmptyFields)
{
    OwnerFields f;
    f.name = QStringLiteral("  Asha Rao ");
    f.preferred_payment_mode = QStringLiteral(" upi ");
    f.primary_phone = QStringLiteral(" 98100 00001 ");
    f.email = QStringLiteral("");
    const qint64 id = owners().add_owner(f);

    const auto o = owners().get_owner(id);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->name, QStringLiteral("Asha Rao"));
    EXPECT_EQ(o->preferred_payment_mode, QStringLiteral("UPI"));
    // The phone keeps its outer spaces: of the three padded inputs, the name and the mode are
    // trimmed and the phone is stored as typed.
    EXPECT_EQ(o->primary_phone, QStringLiteral(" 98100 00001 "));
    EXPECT_TRUE(column(*db, id, "email").isNull());
    EXPECT_TRUE(o->is_resident);
    EXPECT_TRUE(o->active);
    EXPECT_EQ(o->company_id, cid);

    OwnerFields absentee;
    absentee.name = QStringLiteral("Vikram");
    absentee.is_resident = false;
    // An empty mode counts as no mode and is stored as NULL. It does not run into the check
    // against the list of allowed modes.
    absentee.preferred_payment_mode = QStringLiteral("");
    const qint64 away = owners().add_owner(absentee);
    EXPECT_EQ(column(*db, away, "is_resident").toLongLong(), 0);
    EXPECT_TRUE(column(*db, away, "preferred_payment_mode").isNull());
}

TEST_F(OwnerRegister, AddOwnerRefusalsWriteNothing)
{
    struct Case {
        const char* name;
        const char* mode;
        const char* aadhaar;
        const char* refusal;
    };
    // Each row breaks one rule and leaves the other fields acceptable or empty, so the expected
    // sentence can come from that rule alone. "12AB34CD" holds four digits but does not end in
    // four, and is refused like the too short "12".
    const Case cases[] = {
        {"   ", "", "", "Owner name is required."},
        {"", "", "", "Owner name is required."},
        {"Asha", "WALLET", "", "preferred_payment_mode must be one of ('UPI', 'NACH', 'TRANSFER', 'CHEQUE', 'CASH')"},
        {"Asha", "", "12", "Aadhaar must be given as its last 4 digits."},
        {"Asha", "", "12AB34CD", "Aadhaar must be given as its last 4 digits."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        OwnerFields f;
        f.name = QString::fromUtf8(c.name);
        f.preferred_payment_mode = QString::fromUtf8(c.mode);
        f.aadhaar_last4 = QString::fromUtf8(c.aadhaar);
        EXPECT_EQ(user_error_of([&] { owners().add_owner(f); }), QString::fromUtf8(c.refusal));
    }
    // The database is new for this test, so one count after the loop covers the five refusals
    // together.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_owners")), 0);
}

TEST_F(OwnerRegister, OnlyTheLastFourAadhaarDigitsAreKept)
{
    // Spaces and dashes do not matter, and neither do masked leading places: "XXXX XXXX 5678"
    // gives "5678". A bare "4321" is already the last four and stays as it is.
    const struct {
        const char* given;
        const char* stored;
    } cases[] = {{"1234 5678 9012", "9012"}, {"1234-5678-9012", "9012"}, {"4321", "4321"}, {"123456789012", "9012"},
                   {"XXXX XXXX 5678", "5678"}};
    for (const auto& c : cases) {
        OwnerFields f;
        f.name = QStringLiteral("Asha");
        f.aadhaar_last4 = QString::fromUtf8(c.given);
        const qint64 id = owners().add_owner(f);
        EXPECT_EQ(owners().get_owner(id)->aadhaar_last4, QString::fromUtf8(c.stored)) << c.given;

        OwnerEdit e;
        // The edit carries a full twelve digit number ending in the same four, for example "9999
        // 8888 9012". The stored "9012" must come out again, which shows that update_owner cuts
        // the number down as add_owner does.
        e.aadhaar_last4 = QStringLiteral("9999 8888 ") + QString::fromUtf8(c.stored);
        owners().update_owner(id, e);
        EXPECT_EQ(owners().get_owner(id)->aadhaar_last4, QString::fromUtf8(c.stored)) << c.given;
    }
}

TEST_F(OwnerRegister, UpdateOwnerWritesTheGivenFieldsAsGiven)
{
    OwnerFields f;
    f.name = QStringLiteral("Asha");
    f.email = QStringLiteral("asha@example.org");
    f.preferred_payment_mode = QStringLiteral("CASH");
    f.is_resident = false;
    const qint64 id = owners().add_owner(f);

    // Fields assigned here are written even when the text is empty; a field left unset is a
    // different thing from one set to an empty value.
    OwnerEdit e;
    e.name = QStringLiteral(" Asha Rao ");
    e.email = QStringLiteral("");
    e.preferred_payment_mode = QStringLiteral("");
    e.is_resident = true;
    e.notes = QString();
    owners().update_owner(id, e);
    const auto o = owners().get_owner(id);
    EXPECT_EQ(o->name, QStringLiteral("Asha Rao"));
    // An update keeps an empty email as empty text, while add_owner turns it into NULL. The
    // payment mode still becomes NULL on both paths.
    EXPECT_EQ(column(*db, id, "email"), QVariant(QStringLiteral("")));
    EXPECT_TRUE(column(*db, id, "preferred_payment_mode").isNull());
    EXPECT_TRUE(o->is_resident);

    OwnerEdit mode;
    // Trimming and upper-casing apply to edits too: "nach " is stored as "NACH".
    mode.preferred_payment_mode = QStringLiteral("nach ");
    owners().update_owner(id, mode);
    EXPECT_EQ(owners().get_owner(id)->preferred_payment_mode, QStringLiteral("NACH"));
}

TEST_F(OwnerRegister, UpdateOwnerRefusalsChangeNothing)
{
    const qint64 id = person(QStringLiteral("Asha"));
    const qint64 theirs = person(QStringLiteral("Far"), other);
    // Builds an edit inside the case table: the lambda given sets its fields on a new OwnerEdit,
    // and what it does not touch stays unset.
    const auto edit = [](auto set) {
        OwnerEdit e;
        set(e);
        return e;
    };
    // A null name is refused like a blank one, whereas an edit with the name unset is not a
    // request to clear it. A person of the other society gets the same answer as the unused id
    // 9999, and that id is refused even with an empty edit.
    const struct {
        qint64 owner;
        OwnerEdit edit;
        const char* refusal;
    } cases[] = {
        {id, edit([](OwnerEdit& e) { e.name = QStringLiteral("  "); }), "Owner name is required."},
        {id, edit([](OwnerEdit& e) { e.name = QString(); }), "Owner name is required."},
        {id,
         edit([](OwnerEdit& e) {
             // A good email travels with a bad mode, so the count after the loop would reveal an
             // update that stored the email before it refused the mode.
             e.email = QStringLiteral("x@y.z");
             e.preferred_payment_mode = QStringLiteral("wallet");
         }),
         "preferred_payment_mode must be one of ('UPI', 'NACH', 'TRANSFER', 'CHEQUE', 'CASH')"},
        {theirs, edit([](OwnerEdit& e) { e.email = QStringLiteral("x@y.z"); }), "Owner not found."},
        {9999, edit([](OwnerEdit& e) { e.email = QStringLiteral("x@y.z"); }), "Owner not found."},
        {9999, OwnerEdit{}, "Owner not found."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusal);
        EXPECT_EQ(user_error_of([&] { owners().update_owner(c.owner, c.edit); }), QString::fromUtf8(c.refusal));
    }
    EXPECT_EQ(user_error_of([&] { owners().deactivate_owner(theirs); }), QStringLiteral("Owner not found."));
    // Both persons were added without an email and active, so a single row here means a refused
    // update or deactivation was written. The query has no company filter and therefore covers the
    // other society's person as well.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_owners WHERE email IS NOT NULL OR active = 0")), 0);
    EXPECT_EQ(owners().get_owner(id)->name, QStringLiteral("Asha"));
    // An empty edit on a person within reach is accepted and does nothing, unlike the same edit on
    // id 9999.
    EXPECT_NO_THROW(owners().update_owner(id, {}));
}

TEST_F(OwnerRegister, ListShowsEachPersonsFlatsInLinkOrder)
{
    const qint64 asha = person(QStringLiteral("asha"));
    const qint64 zoya = person(QStringLiteral("Zoya"));
    const qint64 ravi = person(QStringLiteral("Ravi"));
    person(QStringLiteral("Far"), other);
    const qint64 b2 = add_flat(QStringLiteral("B-2"));
    const qint64 f101 = add_flat(QStringLiteral("101"));
    const qint64 closed = add_flat(QStringLiteral("C-9"));
    FlatsService flats = reader();
    // The order of these calls is what the list must show. Sorting by flat id would put B-2 first,
    // and sorting by role would put OWNER before TENANT for B-2.
    flats.set_primary_owner(f101, asha);
    flats.set_primary_tenant(b2, asha);
    flats.set_primary_owner(b2, asha);
    // Linked before the flat is closed, so Ravi has a link but no active flat.
    flats.set_primary_owner(closed, ravi);
    flats.deactivate_flat(closed);

    QVector<OwnerListRow> rows = owners().list_owners();
    QStringList names;
    for (const OwnerListRow& r : rows)
        names << r.name;
    // Capitals sort before small letters, so "asha" comes after "Zoya". The indexes used below
    // rest on this order.
    EXPECT_EQ(names, (QStringList{"Ravi", "Zoya", "asha"}));
    // Counts links and not distinct flats: asha has two flats but three links, as she is both
    // tenant and owner of B-2.
    EXPECT_EQ(rows[2].flat_count, 3);
    EXPECT_EQ(rows[2].flats_csv, QStringLiteral("101 (OWNER), B-2 (TENANT), B-2 (OWNER)"));
    // Links to inactive flats only: nothing to show.
    EXPECT_EQ(rows[0].flat_count, 0);
    EXPECT_TRUE(rows[0].flats_csv.isNull());
    EXPECT_TRUE(rows[1].flats_csv.isNull());

    // Deactivated: gone from the default list, its figures intact.
    owners().deactivate_owner(asha);
    names.clear();
    for (const OwnerListRow& r : owners().list_owners())
        names << r.name;
    EXPECT_EQ(names, (QStringList{"Ravi", "Zoya"}));
    // Passing false brings the deactivated person back into the list, in the same place by name.
    rows = owners().list_owners(false);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_FALSE(rows[2].active);
    EXPECT_EQ(rows[2].flat_count, 3);
    EXPECT_EQ(owners().get_owner(asha)->active, false);
    EXPECT_EQ(flat_column(f101, "primary_owner_id").toLongLong(), asha);
    (void)zoya;
}

TEST_F(OwnerRegister, TheListReadsEveryFieldAsThePersonItselfReadsIt)
{
    // The values differ from one another, so two columns swapped in the list query would show.
    // Designated initialisers must follow the order in which the fields are declared.
    const OwnerFields full{.name = QStringLiteral("Asha"), .primary_phone = QStringLiteral("9800000001"),
                           .alternate_phone = QStringLiteral("9800000002"), .email = QStringLiteral("asha@example.org"),
                           .pan = QStringLiteral("ABCDE1234F"), .aadhaar_last4 = QStringLiteral("1234"),
                           .kyc_id_type = QStringLiteral("PASSPORT"), .kyc_id_number = QStringLiteral("P1234567"),
                           .correspondence_address = QStringLiteral("12 Hill Road"), .is_resident = false,
                           .emergency_name = QStringLiteral("Ravi"), .emergency_phone = QStringLiteral("9800000003"),
                           .preferred_payment_mode = QStringLiteral("UPI"), .upi_id = QStringLiteral("asha@upi"),
                           .bank_account_no = QStringLiteral("50100012345678"), .bank_ifsc = QStringLiteral("HDFC0000001"),
                           .bank_account_holder_name = QStringLiteral("Asha K"), .nach_mandate_ref = QStringLiteral("N-1"),
                           .notes = QStringLiteral("committee")};
    const OwnerFields same_mode{.name = QStringLiteral("Mira"), .preferred_payment_mode = QStringLiteral("UPI")};
    const qint64 emptied = person(QStringLiteral("Zoya"));
    // Written by SQL because add_owner would store the empty email as NULL, and this test needs a
    // real empty text beside the NULLs of the other persons.
    exec(QStringLiteral("UPDATE rwa_owners SET email = '', notes = '' WHERE id = ?"), {emptied});
    const QList<qint64> ids{owners().add_owner(full), owners().add_owner(same_mode), person(QStringLiteral("Ravi")),
                            emptied};

    const QVector<OwnerListRow> rows = owners().list_owners();
    ASSERT_EQ(rows.size(), ids.size());
    for (const OwnerListRow& row : rows) {
        const std::optional<OwnerRecord> own = owners().get_owner(row.id);
        ASSERT_TRUE(own) << qPrintable(row.name);
        EXPECT_EQ(rwa_tables::owners().values_of(row), rwa_tables::owners().values_of(*own)) << qPrintable(row.name);
        EXPECT_EQ(row.is_resident, own->is_resident) << qPrintable(row.name);
        // Nullness is compared on its own because QString's == treats a null and an empty string
        // as equal.
        EXPECT_EQ(row.email.isNull(), own->email.isNull()) << qPrintable(row.name);
    }
    // The rows come sorted by name: Asha, Mira, Ravi, Zoya. Row 0 is the non-resident and row 3
    // the one with emptied fields.
    EXPECT_FALSE(rows[0].is_resident);
    EXPECT_TRUE(rows[1].is_resident);
    EXPECT_TRUE(rows[3].email.isEmpty() && !rows[3].email.isNull());
}

TEST_F(OwnerRegister, PersonsOfAnotherSocietyAreOutOfReach)
{
    const qint64 mine = person(QStringLiteral("Asha"));
    const qint64 theirs = person(QStringLiteral("Far"), other);
    // The same id is found or not depending on the society the service was built for.
    EXPECT_FALSE(owners().get_owner(theirs));
    EXPECT_TRUE(owners(other).get_owner(theirs));
    ASSERT_EQ(owners(other).list_owners().size(), 1);
    EXPECT_EQ(owners(other).list_owners()[0].id, theirs);

    // A stray link to another society's flat is not counted.
    const qint64 far_flat = add_flat(QStringLiteral("X-1"), {}, other);
    exec(QStringLiteral("INSERT INTO rwa_flat_owners (flat_id, owner_id, role) VALUES (?,?, 'OWNER')"),
         {far_flat, mine});
    EXPECT_EQ(owners().list_owners()[0].flat_count, 0);
}

TEST_F(OwnerRegister, IdentifiersAreMaskedForLists)
{
    // The mask is four dots whatever the length: 10 characters and 14 both show four dots and the
    // last four. A value of four characters or none comes back unchanged.
    const struct {
        const char* given;
        const char* shown;
    } cases[] = {
        {"ABCDE1234F", "••••234F"},
        {"1234 5678 9012", "••••9012"},
        {"50100012345678", "••••5678"},
        {"9012", "9012"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mask_identifier(QString::fromUtf8(c.given)), QString::fromUtf8(c.shown)) << c.given;

    OwnerFields f;
    f.name = QStringLiteral("Asha");
    f.pan = QStringLiteral("ABCDE1234F");
    f.kyc_id_number = QStringLiteral("P1234567");
    f.bank_account_no = QStringLiteral("50100012345678");
    f.upi_id = QStringLiteral("asha@upi");
    owners().add_owner(f);
    // The masking is applied to a row already read. The UPI id is shown whole, unlike the PAN, the
    // KYC number and the account number.
    const OwnerListRow shown = owners().list_owners()[0].masked();
    EXPECT_EQ(shown.pan, QStringLiteral("••••234F"));
    EXPECT_EQ(shown.kyc_id_number, QStringLiteral("••••4567"));
    EXPECT_EQ(shown.bank_account_no, QStringLiteral("••••5678"));
    EXPECT_EQ(shown.upi_id, QStringLiteral("asha@upi"));
}

} // namespace
