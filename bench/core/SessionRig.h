#pragma once

#include <QThreadPool>

#include <memory>
#include <string>

#include "app/core/ChatSession.h"
#include "app/core/CoreFixture.h"

namespace qvn::bench {

// A signed-in model over the loopback platform, with activity logging on (the default), and one
// chat session on it.
class SessionRig : public app::test::CoreFixture {
 public:
  SessionRig() {
    platform_.serveDemoWorkspace();
    model_ = makeSignedInModel(platformSettings());
    session_ = std::make_unique<app::ChatSession>(*model_, "thread-1");
  }
  ~SessionRig() override {
    session_.reset();
    QThreadPool::globalInstance()->waitForDone();
    app::test::drainEvents();
  }
  void TestBody() override {}

  qvn::test::FakePlatform& platform() { return platform_; }
  app::ChatSession& session() { return *session_; }
  app::AppModel& model() { return *model_; }

 private:
  std::unique_ptr<app::AppModel> model_;
  std::unique_ptr<app::ChatSession> session_;
};

}  // namespace qvn::bench
