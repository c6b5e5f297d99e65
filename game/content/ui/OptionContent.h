#pragma once
// The options screen's content: its template "UI/OptionPopup".

namespace chroma::content {

void RegisterOptionTemplates();

}  // namespace chroma::content
