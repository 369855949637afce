#pragma once

#include "db/Tls.h"

#include <QString>

#include <variant>

struct TlsKeys;

// The link's TLS from the SSLMODE and SSLCA keys, or the sentence that says why they cannot be used, naming
// the file they come from. An empty SSLMODE is the default, PREFERRED.
std::variant<TlsSettings, QString> tlsSettingsOf(const TlsKeys& keys, const QString& file);
