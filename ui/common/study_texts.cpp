#include "ui/common/study_texts.h"

#include "board/recognition_scheme.h"

namespace pellinor {

namespace {

std::string PathText(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

std::string StudyResultText(const std::string& learnMessage, const std::string& name) {
  if (learnMessage != kLearnedText) return learnMessage;
  return learnMessage + "\n方案“" + name + "”保存在：\n" + PathText(SchemeFilePath(name));
}

std::string StudyOverwriteQuestion(const std::string& name) {
  return "已经有一个叫“" + name + "”的方案（" + PathText(SchemeFilePath(name)) +
         "）。\n要用新学的方案替换它吗？";
}

}  // namespace pellinor
