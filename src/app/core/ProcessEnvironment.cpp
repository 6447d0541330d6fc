/*
 * Copies the environment afresh at each call, so a copy already returned does not follow later
 * changes.
 */
#include "app/core/ProcessEnvironment.h"

#include <QProcessEnvironment>

namespace qvn::app {

Environment processEnvironment() {
  Environment env;
  const auto system = QProcessEnvironment::systemEnvironment();
  for (const auto& name : system.keys()) {
    env[name.toStdString()] = system.value(name).toStdString();
  }
  return env;
}

}  // namespace qvn::app
