// Keeps the fake host library non-empty before any role has a fake.
namespace n7q_test { int host_fakes_present = 1; }
