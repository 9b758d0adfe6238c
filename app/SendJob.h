#pragma once
// The work of one send from the window, as the worker runs it: read the
// document, derive the digest, send through the fax core, and turn the
// outcome into a SendReport the window can show.

#include <atomic>
#include <string>

#include "app/SendRunner.h"
#include "fax/HttpPost.h"
#include "fax/ServiceSettings.h"

namespace app {

/// Reads the document at `path` (bytes, as given) and sends it with the
/// credentials and fixed values of `settings` to GatewayEndpoint(settings),
/// stopping when `stop` turns true before the whole body is sent. A failure's
/// text is the core's reason followed by ReplyExcerpt of the reply (never the
/// password or the digest). Never throws.
SendReport SendDocumentFile(const fax::ServiceSettings& settings, const std::string& path,
                            const std::atomic<bool>& stop,
                            const fax::ProgressFn& progress) noexcept;

}  // namespace app
