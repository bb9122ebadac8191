// Invoice templates, the header and rendering.

#include "tests/app/services/billing_fixture.h"
#include "core/country/money_text.h"

// These tests drive the billing service's template side: building an invoice's values, rendering
// them into HTML, storing named templates and choosing the one a flat gets. The context tests
// start from one fixed January invoice of 1000 and look its values up by key. The template tests
// write through the service as the manager and read back through it, and refused changes are
// checked by the text of the user error.
class BillingTemplatesTest : public BillingFixture {
protected:
    BillingService& billing() { return svc->billing; }
    // Everything but the GST rate and the narration is a literal, so expected amounts follow from
    // a base of 1000. The rate is a percentage: 18 stands for 18%.
    InvoiceContext context(double gst_rate = 0.0, const QString& narration = QStringLiteral("Maintenance"))
    {
        return billing().build_context(InvoiceParty{QStringLiteral("A-1"), QString(), QStringLiteral("Ravi")},
                                       QStringLiteral("INV-0001"), QStringLiteral("2026-01-05"),
                                       QStringLiteral("2026-01-01"), QStringLiteral("2026-01-31"), 1000, narration,
                                       gst_rate);
    }
    // A key that is absent gives "<missing>", so a check for an empty value also proves that the
    // key is there. If a key occurred twice, the first entry would win.
    QString value(const InvoiceContext& c, const QString& key) const
    {
        for (const auto& [k, v] : c)
            if (k == key)
                return v;
        return QStringLiteral("<missing>");
    }
};

TEST_F(BillingTemplatesTest, ContextCarriesMoneyTextAndTheGstRow)
{
    const InvoiceContext c = context(18);
    // This 18 is the number of entries in the context and has nothing to do with the GST rate of
    // 18 above. Adding or removing a context key means changing it.
    EXPECT_EQ(c.size(), 18);
    EXPECT_EQ(value(c, QStringLiteral("society_name")), "Green Park");
    EXPECT_EQ(value(c, QStringLiteral("owner_name")), "Ravi");
    EXPECT_EQ(value(c, QStringLiteral("amount")), fmt_money(1000));
    // 1000 at 18% gives 180 of GST, hence 1180 here and 180 in the GST row below.
    EXPECT_EQ(value(c, QStringLiteral("grand_total")), fmt_money(1180));
    EXPECT_EQ(value(c, QStringLiteral("total_label")), "Total Due");
    EXPECT_EQ(value(c, QStringLiteral("gst_line")),
              "<tr><td align=\"right\">GST @ 18%</td><td align=\"right\">" + fmt_money(180) + "</td></tr>");
    EXPECT_EQ(value(c, QStringLiteral("period")), "2026-01-01  to  2026-01-31");
    // Without GST the row's key stays in the context with an empty value, so a template's
    // {{gst_line}} vanishes instead of showing as an unknown placeholder.
    EXPECT_EQ(value(context(0), QStringLiteral("gst_line")), "");
    EXPECT_EQ(BillingService::amount_text(1234567.5), fmt_money(1234567.5));
    EXPECT_EQ(BillingService::period_text({}, {}), QStringLiteral("\u2014"));
    EXPECT_EQ(billing().get_header().footer_note, BillingService::DEFAULT_FOOTER);
}

// Decision: values are escaped (all but the engine-built gst_line) and
// substituted in one pass.
TEST_F(BillingTemplatesTest, RenderEscapesValuesAndSubstitutesInOnePass)
{
    // The narration carries markup and a placeholder of its own. A second pass of substitution
    // would turn that placeholder into the grand total.
    InvoiceContext c = context(18, QStringLiteral("<b>Water</b> {{grand_total}}"));
    const QString html = BillingService::render(
        QStringLiteral("{{narration}}|{{gst_line}}|{{ grand_total }}|{{unknown}}|{{amount}}{{amount}}"), c);
    // Only an exact, known key is replaced: the spaced {{ grand_total }} and {{unknown}} stay as
    // written, while {{amount}} is filled at both places.
    EXPECT_EQ(html, QStringLiteral("&lt;b&gt;Water&lt;/b&gt; {{grand_total}}|<tr><td align=\"right\">GST @ 18%</td>"
                                   "<td align=\"right\">") +
                        fmt_money(180) + QStringLiteral("</td></tr>|{{ grand_total }}|{{unknown}}|") + fmt_money(1000) +
                        fmt_money(1000));
    EXPECT_TRUE(BillingService::render(BillingService::DEFAULT_TEMPLATE, c).contains(fmt_money(1180)));
}

TEST_F(BillingTemplatesTest, NamedTemplatesKeepOneDefaultAndUniqueNames)
{
    const qint64 plain = billing().add_template(QStringLiteral("  Plain  "), QStringLiteral("<p>plain</p>"), manager,
                                                true);
    // Adding a second template as the default takes the flag away from the first, which the checks
    // on the two ids below rely on.
    const qint64 fancy = billing().add_template(QStringLiteral("Fancy"), QStringLiteral("<p>fancy</p>"), manager, true);
    // The name is stored trimmed, so "Plain" added later collides with it.
    EXPECT_EQ(billing().get_template_row(plain)->name, "Plain");
    EXPECT_FALSE(billing().get_template_row(plain)->is_default);
    EXPECT_EQ(billing().list_templates().first().id, fancy);
    EXPECT_EQ(user_error_of([&] { billing().add_template(QStringLiteral("Plain"), {}, manager); }),
              "A template named 'Plain' already exists.");
    EXPECT_EQ(user_error_of([&] { billing().update_template(fancy, manager, QStringLiteral("Plain")); }),
              "A template named 'Plain' already exists.");
    // Saving a template under the name it already has must not count as a duplicate; the
    // uniqueness check has to leave out the row being updated.
    billing().update_template(fancy, manager, QStringLiteral("Fancy"));
    // A name of spaces only is treated as empty.
    EXPECT_EQ(user_error_of([&] { billing().add_template(QStringLiteral(" "), {}, manager); }),
              "Template name is required.");
}

// Decision: update_template of an id that does not exist changes nothing.
TEST_F(BillingTemplatesTest, UpdatingAMissingTemplateChangesNothing)
{
    const qint64 id = billing().add_template(QStringLiteral("Plain"), QStringLiteral("<p/>"), manager, true);
    // The call also asks for the default flag. If the old default were cleared before the id was
    // known to exist, no template would be left as the default, and the next check would catch it.
    billing().update_template(id + 100, manager, QStringLiteral("Ghost"), QStringLiteral("<p>ghost</p>"), true);
    EXPECT_TRUE(billing().get_template_row(id)->is_default);
    EXPECT_EQ(billing().list_templates().size(), 1);
}

// The order shown is the flat's own template, then the one passed in by the caller, then the
// society's single template, then the built-in one. A candidate with blank HTML is passed over.
TEST_F(BillingTemplatesTest, TemplateForAFlatFallsBackInOrder)
{
    const qint64 flat = add_flat(QStringLiteral("A-1"));
    // The HTML is three spaces, not an empty string, so the fallback has to judge blankness after
    // trimming.
    const qint64 blank = billing().add_template(QStringLiteral("Blank"), QStringLiteral("   "), manager);
    const qint64 own = billing().add_template(QStringLiteral("Own"), QStringLiteral("<p>own</p>"), manager);
    const qint64 sched = billing().add_template(QStringLiteral("Sched"), QStringLiteral("<p>sched</p>"), manager);
    // The flat has no template yet and none is passed, so the stored named templates play no part.
    EXPECT_EQ(billing().resolve_template_html(flat), BillingService::DEFAULT_TEMPLATE);
    billing().set_template(QStringLiteral("<p>single</p>"), manager);
    EXPECT_EQ(billing().resolve_template_html(flat), "<p>single</p>");

    FlatBillingFields f;
    f.template_id = blank;
    svc->acting_for(manager).save_flat_billing(flat, f);
    EXPECT_EQ(billing().resolve_template_html(flat, sched), "<p>sched</p>") << "a blank template is skipped";
    f.template_id = own;
    svc->acting_for(manager).save_flat_billing(flat, f);
    EXPECT_EQ(billing().resolve_template_html(flat, sched), "<p>own</p>");
    // Deleting a template also clears the reference held by the flat that used it, so resolution
    // moves on to the passed template instead of a dangling id.
    billing().delete_template(own, manager);
    EXPECT_FALSE(svc->get_flat_billing(flat).template_id.has_value());
    EXPECT_EQ(billing().resolve_template_html(flat, sched), "<p>sched</p>");
    // Setting a null string drops the single template, and get_template answers with the built-in
    // one again.
    billing().set_template(QString(), manager);
    EXPECT_EQ(billing().get_template(), BillingService::DEFAULT_TEMPLATE);
    EXPECT_EQ(user_error_of([&] { billing().set_template(QStringLiteral("x"), auditor); }),
              "You do not have permission to change the invoice template.");
}
