// The register's lists and reports kept between reads while the file stands
// still: each kind of change to it shows at once, and what is handed out is
// what a fresh read (another thread's, whose connection keeps nothing yet)
// gives.

#include "tests/app/services/register_fixture.h"

#include "app/services/dues/billing_reports.h"
#include "app/services/register/flat_dues.h"

#include <QStringList>

#include <thread>

namespace {

class KeptReadsTest : public RegisterFixture {
protected:
    void SetUp() override
    {
        RegisterFixture::SetUp();
        for (int n = 1; n <= 3; ++n) {
            const qint64 flat = add_flat(QStringLiteral("A-%1").arg(n));
            flats_ << flat;
            exec(QStringLiteral("UPDATE ledgers SET opening_balance = ?, opening_type = 'Dr' WHERE id = ?"),
                 {100.0 * n, ledger_of(flat)});
            flats().set_primary_owner(flat, person(QStringLiteral("Owner %1").arg(n), 0, QStringLiteral("98%1").arg(n)));
        }
        asha_ = owners_of(flats_[0]);
        // A demand converted by a payment, for the collection.
        exec(QStringLiteral("INSERT INTO rwa_invoices (company_id, flat_id, invoice_number, tax_invoice_number, "
                            "invoice_date, amount, paid_amount, gst_amount, doc_type, lifecycle, converted_at) "
                            "VALUES (?, ?, 'PI-1', 'INV-1', '2026-01-01', 1180, 1180, 180, 'PROFORMA', 'CONVERTED', "
                            "'2026-01-20')"),
             {cid, flats_[1]});
    }
    qint64 owners_of(qint64 flat) const { return *reader().get_flat(flat)->primary_owner_id; }

    // Each kept reading as one text, so a changed field shows.
    struct Reading {
        const char* what;
        std::function<QString()> read;
    };
    QVector<Reading> readings() const
    {
        const auto digest = [](const QStringList& parts) { return parts.join(QLatin1Char('|')); };
        const QString all_from = QStringLiteral("1900-01-01");
        const QString all_to = QStringLiteral("2026-12-31");
        return {
            {"active flats",
             [=, this]() -> QString {
                 QStringList out;
                 for (const FlatListRow& r : reader().list_flats(true))
                     out << QStringList{r.flat_no, r.primary_owner_name, QString::number(r.owner_count),
                                        r.occupation_status}
                                .join(QLatin1Char(':'));
                 return digest(out);
             }},
            {"every flat",
             [=, this]() -> QString {
                 QStringList out;
                 for (const FlatListRow& r : reader().list_flats(false))
                     out << r.flat_no + QLatin1Char(':') + QString::number(int(r.active));
                 return digest(out);
             }},
            {"members",
             [=, this]() -> QString {
                 QStringList out;
                 for (const OwnerListRow& r : owners().list_owners())
                     out << QStringList{r.name, r.primary_phone, r.flats_csv}.join(QLatin1Char(':'));
                 return digest(out);
             }},
            {"dues outstanding",
             [=, this]() -> QString {
                 QStringList out;
                 for (const DuesRow& r : reader().dues_outstanding_report())
                     out << QStringList{r.flat_no, r.payer_name, QString::number(r.outstanding, 'f', 2)}.join(
                         QLatin1Char(':'));
                 return digest(out);
             }},
            {"maintenance receipts",
             [=, this]() -> QString {
                 return QString::number(FlatDuesService(*db, cid).maintenance_receipts(all_from, all_to), 'f', 2);
             }},
            {"collection",
             [=, this]() -> QString {
                 const CollectionReport rep = BillingReports(test_session(*db, cid)).collection(all_from, all_to);
                 QStringList out;
                 for (const CollectionRow& r : rep.rows)
                     out << QStringList{r.flat_no, r.tax_invoice_number, QString::number(r.gross, 'f', 2)}.join(
                         QLatin1Char(':'));
                 return digest(out) + QLatin1Char('=') + QString::number(rep.total_collected, 'f', 2);
             }},
        };
    }
    // What a connection that has kept nothing reads: another thread's.
    QString fresh(const Reading& r) const
    {
        QString out;
        std::thread other([&] {
            out = r.read();
            db->close();
        });
        other.join();
        return out;
    }
    // Every reading twice here; once committed, each equals the fresh read.
    QVector<QString> readings_now(bool committed) const
    {
        QVector<QString> out;
        for (const Reading& r : readings()) {
            SCOPED_TRACE(r.what);
            const QString kept = r.read();
            EXPECT_EQ(r.read(), kept);
            if (committed)
                EXPECT_EQ(kept, fresh(r));
            out << kept;
        }
        return out;
    }

    QVector<qint64> flats_;
    qint64 asha_ = 0;
};

TEST_F(KeptReadsTest, EveryKeptReadingFollowsEveryChangeToTheFile)
{
    const qint64 bank = ledger_named(QStringLiteral("Bank OD Account"));
    struct Step {
        const char* what;
        std::function<void()> change;
        bool committed;
        // The readings it changes (the others must read as before).
        QList<int> moved;
    };
    enum { ACTIVE, EVERY, MEMBERS, DUES, RECEIPTS, COLLECTION };
    const QVector<Step> steps{
        {"a person renamed here",
         [&] {
             OwnerEdit e;
             e.name = QStringLiteral("Asha Rao");
             owners().update_owner(asha_, e);
         },
         true, {ACTIVE, MEMBERS, DUES}},
        {"a receipt posted here", [&] { post(QStringLiteral("RECEIPT"), QStringLiteral("2026-02-01"),
                                             {{bank, 40, 0}, {ledger_of(flats_[0]), 0, 40}}); },
         true, {DUES, RECEIPTS}},
        {"a flat and a demand committed on another thread",
         [&] {
             std::thread other([&] {
                 const Database there = *db;
                 Transaction tx(there);
                 tx.execute(QStringLiteral("UPDATE rwa_flats SET flat_no = 'A-9', occupation_status = 'VACANT' "
                                           "WHERE id = ?"),
                            {flats_[2]});
                 tx.execute(QStringLiteral("UPDATE rwa_invoices SET paid_amount = 1000 WHERE company_id = ?"), {cid});
                 tx.commit();
                 there.close();
             });
             other.join();
         },
         true, {ACTIVE, EVERY, MEMBERS, DUES, COLLECTION}},
        {"a write inside a transaction",
         [&] {
             db->execute(QStringLiteral("UPDATE rwa_owners SET name = 'Someone Else' WHERE id = ?"), {asha_});
             db->execute(QStringLiteral("UPDATE rwa_flats SET active = 0 WHERE id = ?"), {flats_[1]});
         },
         false, {ACTIVE, EVERY, MEMBERS, DUES}},
        {"its rollback", [&] { db->rollback(); }, true, {ACTIVE, EVERY, MEMBERS, DUES}},
    };
    QVector<QString> before = readings_now(true);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        const QVector<QString> now = readings_now(step.committed);
        for (int i = 0; i < now.size(); ++i)
            EXPECT_EQ(now[i] != before[i], step.moved.contains(i)) << readings()[i].what << ": " << qPrintable(now[i]);
        before = now;
    }
}

// The report's records are read in one pass over the flats: each field is
// what the flat's and its people's own readers give.
TEST_F(KeptReadsTest, DuesRowsHoldWhatEachFlatAndPersonReadsAlone)
{
    // Texts stored empty beside NULL, a tenant who pays, a flat without people.
    exec(QStringLiteral("UPDATE rwa_flats SET block = '', tower = NULL, bill_payer = 'TENANT' WHERE id = ?"),
         {flats_[0]});
    exec(QStringLiteral("UPDATE rwa_flats SET block = 'B', tower = 'T2', primary_owner_id = NULL WHERE id = ?"),
         {flats_[2]});
    flats().set_primary_tenant(flats_[0], person(QStringLiteral("Ravi"), 0, QString(), QStringLiteral("r@x.in")));
    exec(QStringLiteral("UPDATE rwa_owners SET email = '' WHERE id = ?"), {asha_});

    const QVector<DuesRow> rows = reader().dues_outstanding_report();
    ASSERT_EQ(rows.size(), flats_.size());
    const QHash<qint64, FlatBalance> balances = reader().outstanding_balance_for_flats();
    const auto same_text = [](const QString& listed, const QString& own) {
        EXPECT_EQ(listed, own);
        EXPECT_EQ(listed.isNull(), own.isNull()) << qPrintable(own);
    };
    for (const DuesRow& d : rows) {
        SCOPED_TRACE(d.flat_no.toStdString());
        const std::optional<FlatRecord> flat = reader().get_flat(d.id);
        ASSERT_TRUE(flat);
        same_text(d.flat_no, flat->flat_no);
        same_text(d.block, flat->block);
        same_text(d.tower, flat->tower);
        same_text(d.bill_payer, flat->bill_payer);
        const auto person_of = [&](const std::optional<qint64>& id) {
            return id ? owners().get_owner(*id) : std::nullopt;
        };
        const std::optional<OwnerRecord> owner = person_of(flat->primary_owner_id);
        const std::optional<OwnerRecord> tenant = person_of(flat->primary_tenant_id);
        same_text(d.owner_name, owner ? owner->name : QString());
        same_text(d.owner_phone, owner ? owner->primary_phone : QString());
        same_text(d.owner_email, owner ? owner->email : QString());
        same_text(d.tenant_name, tenant ? tenant->name : QString());
        same_text(d.tenant_phone, tenant ? tenant->primary_phone : QString());
        same_text(d.tenant_email, tenant ? tenant->email : QString());
        EXPECT_DOUBLE_EQ(d.outstanding, balances.value(d.id).balance);
    }
}

} // namespace
