#pragma once

#include "Restaurant.h"
#include "TestHelpers.h"
#include "TestServer.h"

#include <QString>
#include <QStringList>

#include <algorithm>

// The restaurant (Restaurant.h) as the service's tests monitor it, and the general log's record of what the
// service sent.
namespace ServiceFixture {

// Fresh, empty tables with the working date set.
inline void createTables()
{
    createErpTables(day);
}

// A trigger statement that refuses every update. The server logs it under the connection that fired it.
inline const QString refusal =
    QStringLiteral("signal sqlstate '45000' set message_text = 'mesa is closed for the day'");

} // namespace ServiceFixture
