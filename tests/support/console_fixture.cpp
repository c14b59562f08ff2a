#include "support/console_fixture.hpp"
