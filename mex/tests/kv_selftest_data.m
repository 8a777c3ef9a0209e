function data = kv_selftest_data()
  % The 2AFC data of the engine's self test (stimulus value, number correct, number wrong),
  % in the order of the self test and of the golden job.
  data = [1.0 20 20; 4.0 40 0; 6.0 40 0; 1.6 23 17; 3.5 52 8; 1.8 35 25; 3.0 49 11; 2.5 40 20];
end
