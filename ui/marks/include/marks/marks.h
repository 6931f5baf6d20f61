// The right and wrong marks of a graded row: two PNG files carried in the program's resources.
#pragma once

#include <string>

namespace kousuan {

const std::string& RightMarkImage(); // the PNG file bytes: green disc with a white check mark
const std::string& WrongMarkImage(); // the PNG file bytes: red disc with a white cross

} // namespace kousuan
