// GBK texts of the windows. Each line shows the text it stands for.
#pragma once

namespace kousuan::text {

inline constexpr char kLoginTitle[] = "\xB5\xC7\xC2\xBD"; // 登陆
inline constexpr char kLevelTitle[] = "\xD1\xA1\xD4\xF1"; // 选择
inline constexpr char kQuizTitle[] = "\xBC\xC6\xCB\xE3"; // 计算
inline constexpr char kAccountLabel[] = "\xD5\xCB\xBB\xA7\xC3\xFB\xA3\xBA"; // 账户名：
inline constexpr char kPasswordLabel[] = "\xC3\xDC  \xC2\xEB\xA3\xBA"; // 密  码：
inline constexpr char kCredit[] = "by\xA3\xBATolvar"; // by：Tolvar
inline constexpr char kChooseLevel[] = "\xC7\xEB\xD1\xA1\xD4\xF1\xCC\xE2\xC4\xBF\xC4\xD1\xB6\xC8"; // 请选择题目难度
inline constexpr char kStartQuiz[] = "\xBF\xAA\xCA\xBC\xD7\xF6\xCC\xE2"; // 开始做题
inline constexpr char kSubmit[] = "\xCC\xE1\xBD\xBB"; // 提交
inline constexpr char kContinue[] = "\xBC\xCC\xD0\xF8"; // 继续
inline constexpr char kBack[] = "\xB7\xB5\xBB\xD8"; // 返回
inline constexpr char kLabel[] = "\xB1\xEA\xC7\xA9"; // 标签
inline constexpr char kEditBox[] = "\xB1\xE0\xBC\xAD\xBF\xF2"; // 编辑框
inline constexpr char kPictureBox[] = "\xCD\xBC\xC6\xAC\xBF\xF2"; // 图片框
inline constexpr char kButton[] = "\xB0\xB4\xC5\xA5"; // 按钮
inline constexpr char kComboBox[] = "\xD7\xE9\xBA\xCF\xBF\xF2"; // 组合框
inline constexpr char kPromptTitle[] = "\xCC\xE1\xCA\xBE"; // 提示
inline constexpr char kEmptyField[] = "\xD5\xCB\xBB\xA7\xC3\xFB\xBB\xF2\xC3\xDC\xC2\xEB\xB2\xBB\xC4\xDC\xCE\xAA\xBF\xD5\xA3\xA1"; // 账户名或密码不能为空！
inline constexpr char kLoginAccepted[] = "\xB5\xC7\xC2\xBD\xB3\xC9\xB9\xA6\xA3\xA1"; // 登陆成功！
inline constexpr char kLoginRefused[] = "\xD5\xCB\xBB\xA7\xC3\xFB\xBB\xF2\xC3\xDC\xC2\xEB\xB4\xED\xCE\xF3\xA3\xA1"; // 账户名或密码错误！
inline constexpr char kNoLevel[] = "\xC7\xEB\xD1\xA1\xD4\xF1\xC4\xD1\xB6\xC8\xA3\xA1"; // 请选择难度！

// Setting the login up at the first start, in the login window.
inline constexpr char kNotSetUpOffer[] = "\xBB\xB9\xC3\xBB\xD3\xD0\xC9\xE8\xD6\xC3\xD5\xCB\xBB\xA7\xC3\xFB\xBA\xCD\xC3\xDC\xC2\xEB\xA1\xA3\xCF\xD6\xD4\xDA\xC9\xE8\xD6\xC3\xC2\xF0\xA3\xBF"; // 还没有设置账户名和密码。现在设置吗？
inline constexpr char kSetUpAccount[] = "\xC9\xE8\xD6\xC3\xD5\xCB\xBB\xA7"; // 设置账户
inline constexpr char kCancel[] = "\xC8\xA1\xCF\xFB"; // 取消
inline constexpr char kConfirm[] = "\xC8\xB7\xB6\xA8"; // 确定
inline constexpr char kPasswordAgainLabel[] = "\xD4\xD9\xB4\xCE\xCA\xE4\xC8\xEB\xC3\xDC\xC2\xEB\xA3\xBA"; // 再次输入密码：
inline constexpr char kPasswordsDiffer[] = "\xC1\xBD\xB4\xCE\xCA\xE4\xC8\xEB\xB5\xC4\xC3\xDC\xC2\xEB\xB2\xBB\xD2\xBB\xD6\xC2\xA1\xA3"; // 两次输入的密码不一致。
inline constexpr char kLoginSetMeanwhile[] = "\xD4\xDA\xB4\xCB\xC6\xDA\xBC\xE4\xA3\xAC\xD5\xCB\xBB\xA7\xC3\xFB\xBA\xCD\xC3\xDC\xC2\xEB\xD2\xD1\xBE\xAD\xD4\xDA\xB1\xF0\xB4\xA6\xC9\xE8\xD6\xC3\xBA\xC3\xC1\xCB\xA3\xA8\xC0\xFD\xC8\xE7\xD3\xC3 kousuan-passwd\xA3\xA9\xA3\xBA\xD5\xE2\xC0\xEF\xCA\xE4\xC8\xEB\xB5\xC4\xC3\xBB\xD3\xD0\xB1\xA3\xB4\xE6\xA1\xA3"; // 在此期间，账户名和密码已经在别处设置好了（例如用 kousuan-passwd）：这里输入的没有保存。

// What a screen reader says for the rows of a quiz window: "第 3 题 9×9= 答案", and for a pair of
// boxes 商 and 余数, or 分子 and 分母; a mark is 正确 or 错误.
inline constexpr char kItem[] = "\xB5\xDA %d \xCC\xE2"; // 第 %d 题
inline constexpr char kAnswer[] = "\xB4\xF0\xB0\xB8"; // 答案
inline constexpr char kQuotient[] = "\xC9\xCC"; // 商
inline constexpr char kRemainder[] = "\xD3\xE0\xCA\xFD"; // 余数
inline constexpr char kNumerator[] = "\xB7\xD6\xD7\xD3"; // 分子
inline constexpr char kDenominator[] = "\xB7\xD6\xC4\xB8"; // 分母
inline constexpr char kRight[] = "\xD5\xFD\xC8\xB7"; // 正确
inline constexpr char kWrong[] = "\xB4\xED\xCE\xF3"; // 错误

} // namespace kousuan::text
