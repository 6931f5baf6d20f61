// GBK byte strings that the engine writes. Each line shows the text it stands for.
#pragma once

namespace engine::gbk {

inline constexpr char kFullPlus[] = "\xA3\xAB";              // ＋
inline constexpr char kFullEquals[] = "\xA3\xBD";            // ＝
inline constexpr char kTimes[] = "\xA1\xC1";                 // ×
inline constexpr char kDivide[] = "\xA1\xC2";                // ÷
inline constexpr char kRemainderSeparator[] = " \xA1\xAD\xA1\xAD"; // " ……"
inline constexpr char kFractionSeparator[] = "  /";          // "  /"

inline constexpr char kEasy[] = "\xBC\xF2\xB5\xA5";               // 简单
inline constexpr char kMedium[] = "\xD6\xD0\xB5\xC8";             // 中等
inline constexpr char kHard[] = "\xC0\xA7\xC4\xD1";               // 困难

inline constexpr char kScoreRight[] = "\xC4\xFA\xB4\xF0\xB6\xD4\xCC\xE2\xC4\xBF\xCA\xFD\xCE\xAA "; // "您答对题目数为 "
inline constexpr char kScoreWrong[] = " \xB5\xC0\xA3\xAC\xB4\xF0\xB4\xED ";   // " 道，答错 "
inline constexpr char kScoreEnd[] = " \xB5\xC0\xA3\xA1";                      // " 道！"

} // namespace engine::gbk
