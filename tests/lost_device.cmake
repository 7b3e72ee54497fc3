# The recovery test saves the pictures it compares when they differ.
if(TARGET test_lost_device)
  target_link_libraries(test_lost_device PRIVATE anemometer_image)
endif()
