// The console prompt fed through a pipe: answers, repeats, the end of the input.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "posix_console_prompt.h"

namespace {

// Drives ConsolePrompt with two pipes in place of a terminal and checks the answer it returns and
// the text it prints. Prompt writes all the input first, makes the call on the same thread and
// only then drains the output, so each direction must fit in a pipe's buffer. The tests cover
// accepted answers, repeated questions, input that ends early and a started debug module.
struct PromptRun {
  int answer;
  std::string shown;
};

PromptRun Prompt(const std::string& input, int choiceSet, int debugStarted, bool closeInput = true) {
  int in[2], out[2];
  EXPECT_EQ(0, pipe(in));
  EXPECT_EQ(0, pipe(out));
  EXPECT_EQ(static_cast<ssize_t>(input.size()), write(in[1], input.data(), input.size()));
  if (closeInput) close(in[1]);
  PromptRun run;
  run.answer = ConsolePrompt(in[0], out[1], choiceSet, "Something failed", debugStarted);
  // The write end has to be closed before the loop below, or read would wait for more output
  // instead of returning 0.
  close(out[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof(buf))) > 0) run.shown.append(buf, static_cast<size_t>(n));
  close(out[0]);
  close(in[0]);
  if (!closeInput) close(in[1]);
  return run;
}

TEST(ConsolePrompt, AnswersByFirstCharacter) {
  struct {
    const char* input;
    int choiceSet;
    int answer;
  } rows[] = {
      {"\n", 1, 0}, {"y\n", 1, 0}, {"Yes please\n", 1, 0}, {"n\n", 1, 1}, {"No\n", 2, 1},
      {"i\n", 2, 2}, {"I\n", 2, 2}, {"x\ny\n", 1, 0}, {"what\n\n", 2, 0}, {"x\nn\n", 1, 1},
  };
  for (auto& r : rows) EXPECT_EQ(r.answer, Prompt(r.input, r.choiceSet, 0).answer) << r.input;
}

TEST(ConsolePrompt, QuestionDependsOnTheChoiceSetAndRepeats) {
  PromptRun two = Prompt("i\n", 2, 0);
  EXPECT_EQ("Something failed\nContinue? (Y/n/i) ", two.shown);
  PromptRun again = Prompt("x\nn\n", 1, 0);
  EXPECT_EQ("Something failed\nContinue? (Y/n) \nContinue? (Y/n) ", again.shown);
}

TEST(ConsolePrompt, EndOfInputNeverHangs) {
  EXPECT_EQ(0, Prompt("", 2, 0).answer);
  EXPECT_EQ(0, Prompt("x", 1, 0).answer);       // the end while dropping the rest of a line
  EXPECT_EQ(0, Prompt("xyz", 2, 0).answer);
}

TEST(ConsolePrompt, WithTheDebugModuleStartedItOnlyPrints) {
  // The input stays open with "n" waiting, so an answer of 0 instead of 1 shows that the line was
  // not used.
  PromptRun run = Prompt("n\n", 2, 1, false);
  EXPECT_EQ(0, run.answer);
  EXPECT_EQ("Something failed\n", run.shown);
}

}  // namespace
