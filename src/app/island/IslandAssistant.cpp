#include "app/island/IslandAssistant.h"
