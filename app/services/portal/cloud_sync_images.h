#pragma once
// The society's logo and payment QR go to the portal after a confirmed push,
// each only when its bytes changed since its last accepted upload. Neither can
// fail the push: a failed upload is logged and tried again next time.

class CloudSyncService;

namespace cloud_sync {

void upload_logo_if_changed(const CloudSyncService& sync);
void upload_payqr_if_changed(const CloudSyncService& sync);

} // namespace cloud_sync
