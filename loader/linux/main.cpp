// Program entry of loader_linux.
int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  return 0;
}
