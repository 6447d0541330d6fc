#include "desktop/atspi/AccessThread.h"

#include "desktop/ThreadedBackend.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <utility>

namespace qvn::desktop {

AccessThread::AccessThread(std::function<std::unique_ptr<AccessBackend>()> make)
    : thread_(std::make_unique<QThread>()), main_(std::make_unique<QObject>()) {
  start();
  // Made on its thread, so that what it listens to is served there.
  QMetaObject::invokeMethod(
      worker_,
      [this, &make] {
        backend_ = make();
        used_ = backend_.get();
      },
      Qt::BlockingQueuedConnection);
  proxy_ = std::make_unique<ThreadedBackend>(*this, *used_);
}

AccessThread::AccessThread(AccessBackend& backend)
    : thread_(std::make_unique<QThread>()), main_(std::make_unique<QObject>()), used_(&backend) {
  start();
  proxy_ = std::make_unique<ThreadedBackend>(*this, *used_);
}

void AccessThread::start() {
  thread_->setObjectName(QStringLiteral("accessibility"));
  worker_ = new QObject;
  worker_->moveToThread(thread_.get());
  QObject::connect(thread_.get(), &QThread::finished, worker_, &QObject::deleteLater);
  thread_->start();
}

AccessThread::~AccessThread() {
  proxy_.reset();
  // Work still queued runs first; the backend goes where it was made.
  QMetaObject::invokeMethod(
      worker_,
      [this] {
        used_ = nullptr;
        backend_.reset();
      },
      Qt::BlockingQueuedConnection);
  thread_->quit();
  thread_->wait();
}

bool AccessThread::onThread() const {
  return QThread::currentThread() == thread_.get();
}

void AccessThread::post(std::function<void(AccessBackend&)> work) {
  QMetaObject::invokeMethod(
      worker_,
      [this, work = std::move(work)] {
        if (used_) work(*used_);
      },
      Qt::QueuedConnection);
}

void AccessThread::call(const std::function<void(AccessBackend&)>& work) {
  if (onThread()) {
    work(*used_);
    return;
  }
  QMetaObject::invokeMethod(
      worker_, [this, &work] { work(*used_); }, Qt::BlockingQueuedConnection);
}

void AccessThread::toMain(std::function<void()> work) {
  QMetaObject::invokeMethod(main_.get(), std::move(work), Qt::QueuedConnection);
}

AccessBackend& AccessThread::backend() {
  return *proxy_;
}

}  // namespace qvn::desktop
