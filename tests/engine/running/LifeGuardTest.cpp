#include "engine/running/LifeGuard.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A handler run by the pump frees the owner: the pump's answer says so.
TEST(LifeGuard, PumpReportsAnOwnerFreedByAHandler)
{
  auto *object = new QObject;
  const TcLifeGuard objectGuard(object);
  auto token = std::make_unique<TcLifeToken>();
  const TcLifeGuard tokenGuard = token->Guard();

  EXPECT_TRUE(objectGuard.PumpEvents());
  EXPECT_TRUE(tokenGuard.PumpEvents());

  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [object, &token] {
        delete object;
        token.reset();
      },
      Qt::QueuedConnection);
  EXPECT_FALSE(objectGuard.PumpEvents());
  EXPECT_FALSE(objectGuard);
  EXPECT_FALSE(tokenGuard.Alive());
  // A copy taken before watches the same owner.
  const TcLifeGuard copy = tokenGuard;
  EXPECT_FALSE(copy);
  EXPECT_FALSE(TcLifeGuard().Alive());
}

} // namespace
