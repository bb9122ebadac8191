#pragma once
// Adds one vendor to the directory or edits one: contact, tax and bank
// details and an optional 1-5 rating. The service checks; the form shows its
// refusal and stays open. An edit writes back only what the user changed.

#include "app/services/office/vendors_service.h"
#include "app/pages/common/record_form.h"
#include "app/pages/common/widgets_fwd.h"

#include <optional>

class VendorDialog : public ServiceFormDialog<VendorsService, VendorRecord, VendorFields, VendorEdit> {
    Q_OBJECT
public:
    // No vendor id (or 0) adds a vendor.
    VendorDialog(const VendorsService& service, const RecordRules& rules, std::optional<qint64> vendor_id = std::nullopt,
                 QWidget* parent = nullptr);

protected:
    Values current_values() const override;
    VendorEdit edit_of(const Values& now) const override;
};
