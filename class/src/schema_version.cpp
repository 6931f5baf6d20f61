// The newest schema this program knows, in a file of its own: the sender asks for it, and the program
// then carries neither the migrations' texts nor what the administrator and the teacher ask.
#include "class/server.h"

#include "class_migrations.h"

namespace kousuan::classroom {

int knownSchemaVersion()
{
    return static_cast<int>(kMigrations.size());
}

} // namespace kousuan::classroom
